#include "CrashStacks.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Filled before the handler is installed: a signal handler may not allocate.
char g_gdb[512];
char g_pid[32];

void printStacksAndDie(int signal)
{
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execl(g_gdb, g_gdb, "-batch", "-nx", "-p", g_pid, "-ex", "thread apply all bt", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// gdb on PATH, without Qt: a quick-test program installs this before its application exists.
std::string findGdb()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t from = 0;
    while (from <= dirs.size()) {
        const size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, to - from) + "/gdb";
        struct stat info{};
        if (to > from && stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        from = to + 1;
    }
    return {};
}

} // namespace

void corvinta::test::printStacksOnCrash()
{
    const std::string gdb = findGdb();
    if (gdb.empty() || gdb.size() >= sizeof g_gdb)
        return;
    std::memcpy(g_gdb, gdb.c_str(), gdb.size() + 1);
    std::snprintf(g_pid, sizeof g_pid, "%d", int(getpid()));
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0); // where Yama lets only parents trace
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action{};
    action.sa_handler = printStacksAndDie;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(signal, &action, nullptr);
}
