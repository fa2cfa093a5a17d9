#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
QString g_home;

// A test that crashes prints the stacks of all its threads before it dies, when gdb is there:
// a crash that comes once in hundreds of runs can then be read from the run's log.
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

void printStacksOnCrash()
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
} // namespace

QString corvinta::test::homeDir() { return g_home; }

int main(int argc, char** argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/corvinta-test-XXXXXX"));
    g_home = home.path();
    qputenv("HOME", g_home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (g_home + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (g_home + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (g_home + QStringLiteral("/.cache")).toLocal8Bit());
    // A private temporary folder too, so tests that run side by side never see each other's files.
    QDir().mkpath(g_home + QStringLiteral("/tmp"));
    qputenv("TMPDIR", (g_home + QStringLiteral("/tmp")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    printStacksOnCrash();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvinta"));
    QGuiApplication::setApplicationName(QStringLiteral("CorvintaTests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // CTest runs some programs as groups of cases, each by a filter: a filter that selects no
    // case (one renamed since) fails instead of passing for a group that ran.
    const std::string filter = GTEST_FLAG_GET(filter);
    if (result == 0 && !GTEST_FLAG_GET(list_tests) && filter != "*" &&
        ::testing::UnitTest::GetInstance()->test_to_run_count() == 0) {
        std::fprintf(stderr, "No test case matches the filter %s\n", filter.c_str());
        return 1;
    }
    return result;
}
