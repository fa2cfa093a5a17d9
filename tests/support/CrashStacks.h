#pragma once

namespace corvinta::test {

// A test program that crashes prints the stacks of all its threads before it dies, when gdb is
// there: a crash that comes once in hundreds of runs can then be read from the run's log. Call
// once, early in main, before threads start. gdb gets `limitSeconds` to print them (it stops
// every thread of the program while it reads them, so the limit is kept by a process of its
// own); past it gdb is stopped, and the program dies of its signal all the same.
void printStacksOnCrash(int limitSeconds = 60);

} // namespace corvinta::test
