#include "CrashStacks.h"

#include <QStandardPaths>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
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

} // namespace

void corvinta::test::printStacksOnCrash()
{
    const QByteArray gdb = QStandardPaths::findExecutable(QStringLiteral("gdb")).toLocal8Bit();
    if (gdb.isEmpty() || size_t(gdb.size()) >= sizeof g_gdb)
        return;
    std::memcpy(g_gdb, gdb.constData(), size_t(gdb.size()) + 1);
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
