// The test programs' crash report (tests/support/CrashStacks.h): it stays in place whatever a
// library installs later, and a crash on two threads at once still prints the stacks.
#include <QStandardPaths>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

void otherHandler(int) {}

sighandler_t currentHandler(int number)
{
    struct sigaction now
    {
    };
    sigaction(number, nullptr, &now);
    return now.sa_handler;
}

class CrashStacksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty())
            GTEST_SKIP() << "the crash report needs gdb";
    }
};

} // namespace

// A media back end or a test framework that installs its own crash handler, by either call,
// leaves the report's in place; other signals take what they are given.
TEST_F(CrashStacksTest, AHandlerInstalledLaterDoesNotReplaceIt)
{
    for (const int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        SCOPED_TRACE(number);
        const sighandler_t report = currentHandler(number);
        ASSERT_NE(report, SIG_DFL);
        struct sigaction other
        {
        };
        other.sa_handler = otherHandler;
        sigemptyset(&other.sa_mask);
        struct sigaction before
        {
        };
        EXPECT_EQ(sigaction(number, &other, &before), 0);
        EXPECT_EQ(before.sa_handler, report);
        EXPECT_EQ(currentHandler(number), report);
        EXPECT_EQ(signal(number, otherHandler), report);
        EXPECT_EQ(currentHandler(number), report);
    }
    const sighandler_t usr1 = signal(SIGUSR1, otherHandler);
    EXPECT_EQ(currentHandler(SIGUSR1), &otherHandler);
    signal(SIGUSR1, usr1);
}

// Two threads fault together: the second waits while the first prints every thread's stack,
// instead of ending the process before anything is printed.
TEST_F(CrashStacksTest, TwoThreadsThatCrashTogetherStillPrintTheStacks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::atomic<int> ready{0};
            auto crash = [&ready] {
                ++ready;
                while (ready.load() < 2) {
                }
                std::raise(SIGSEGV);
            };
            std::thread first(crash);
            std::thread second(crash);
            first.join();
            second.join();
        },
        "Thread [0-9]+ \\(Thread");
}
