// Crashes with the stack printer installed: `crash_stacks_helper <limit in seconds>`.
#include "CrashStacks.h"

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    corvinta::test::printStacksOnCrash(argc > 1 ? std::atoi(argv[1]) : 60);
    std::fputs("[helper] crashing\n", stderr);
    std::fflush(stderr);
    std::abort();
}
