#pragma once

namespace corvinta::test {

// A test program that crashes prints the stacks of all its threads before it dies, when gdb is
// there: a crash that comes once in hundreds of runs can then be read from the run's log. Call
// once, early in main, before threads start.
void printStacksOnCrash();

} // namespace corvinta::test
