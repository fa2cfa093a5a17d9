#include "CrashStacks.h"

#include <QStandardPaths>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Filled before the handler is installed: a signal handler may not allocate.
char g_gdb[512];
char g_pid[32];
char g_batch[] = "-batch";
char g_noInit[] = "-nx";
char g_attach[] = "-p";
char g_execute[] = "-ex";
char g_backtraces[] = "thread apply all bt";
char* g_gdbArguments[] = {g_gdb, g_batch, g_noInit, g_attach, g_pid, g_execute, g_backtraces, nullptr};
std::atomic<bool> g_installed{false};
std::atomic<bool> g_crashing{false};
int g_limitSeconds = 60;

using SigactionFunction = int (*)(int, const struct sigaction*, struct sigaction*);

// The C library's sigaction, behind the one this file puts in front of it.
SigactionFunction librarySigaction()
{
    static const auto function = reinterpret_cast<SigactionFunction>(dlsym(RTLD_NEXT, "sigaction"));
    return function;
}

bool isCrashSignal(int signal)
{
    for (const int crash : kCrashSignals)
        if (signal == crash)
            return true;
    return false;
}

void say(const char* text)
{
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
}

// Waits for the child for at most `seconds`; true when it ended.
bool reaped(pid_t child, int seconds)
{
    const timespec step{0, 50 * 1000 * 1000};
    for (int turns = seconds * 20; turns > 0; --turns) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) != 0)
            return true;
        nanosleep(&step, nullptr);
    }
    return false;
}

// Runs in a child of the crashed program, which gdb does not stop: starts gdb and ends it when
// it takes longer than the limit (asked to quit first, so that it lets the program go on).
// _Fork: no fork handlers, which the crashed thread's locks could hang.
[[noreturn]] void runGdbWithLimit(pid_t crashed)
{
    const pid_t gdb = _Fork();
    if (gdb == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execv(g_gdb, g_gdbArguments);
        _exit(127);
    }
    if (gdb > 0 && !reaped(gdb, g_limitSeconds)) {
        say("[test] gdb printed no stacks within the limit; stopping it\n");
        kill(gdb, SIGTERM);
        if (!reaped(gdb, 5)) {
            kill(gdb, SIGKILL);
            waitpid(gdb, nullptr, 0);
        }
        // A gdb that was killed may leave the program stopped.
        kill(crashed, SIGCONT);
    }
    _exit(0);
}

void printStacksAndDie(int signal)
{
    // The first thread that crashes reports; another that crashes meanwhile (a media stack's
    // threads often fault on the same freed object) waits here until the process dies, instead
    // of ending it with the default action before the stacks are out.
    if (g_crashing.exchange(true)) {
        for (;;)
            pause();
    }
    const pid_t crashed = getpid();
    const pid_t child = _Fork();
    if (child == 0)
        runGdbWithLimit(crashed);
    if (child > 0)
        waitpid(child, nullptr, 0);
    struct sigaction fallback
    {
    };
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    librarySigaction()(signal, &fallback, nullptr);
    raise(signal);
}

} // namespace

// Libraries a test loads (media back ends, test frameworks) install crash handlers of their
// own, which would take the crash from the handler below and print no stacks: once it is
// installed, a change of a crash signal's handler is refused, and the caller is told the
// handler it asked for is the old one. Every other signal goes to the C library unchanged.
extern "C" int sigaction(int number, const struct sigaction* action, struct sigaction* old) noexcept
{
    if (action && g_installed.load() && isCrashSignal(number))
        return librarySigaction()(number, nullptr, old);
    return librarySigaction()(number, action, old);
}

extern "C" sighandler_t signal(int number, sighandler_t handler) noexcept
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction old
    {
    };
    if (sigaction(number, &action, &old) != 0)
        return SIG_ERR;
    return old.sa_handler;
}

void corvinta::test::printStacksOnCrash(int limitSeconds)
{
    const QByteArray gdb = QStandardPaths::findExecutable(QStringLiteral("gdb")).toLocal8Bit();
    if (gdb.isEmpty() || size_t(gdb.size()) >= sizeof g_gdb)
        return;
    std::memcpy(g_gdb, gdb.constData(), size_t(gdb.size()) + 1);
    std::snprintf(g_pid, sizeof g_pid, "%d", int(getpid()));
    g_limitSeconds = limitSeconds;
    prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0); // where Yama lets only parents trace
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
    struct sigaction action
    {
    };
    action.sa_handler = printStacksAndDie;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : kCrashSignals)
        librarySigaction()(signal, &action, nullptr);
    g_installed = true;
}
