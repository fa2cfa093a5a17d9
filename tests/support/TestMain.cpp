#include "CrashStacks.h"
#include "ProcessExit.h"
#include "TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {
QString g_home;
} // namespace

QString corvinta::test::homeDir()
{
    return g_home;
}

namespace {
int runTests(int argc, char** argv)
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

    corvinta::test::printStacksOnCrash();
    QGuiApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvinta"));
    QGuiApplication::setApplicationName(QStringLiteral("CorvintaTests"));
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (result != 0 || GTEST_FLAG_GET(list_tests))
        return result;
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    // CTest runs some programs as groups of cases, each by a filter: a filter that selects no
    // case (one renamed since) fails instead of passing for a group that ran.
    const std::string filter = GTEST_FLAG_GET(filter);
    if (filter != "*" && run.test_to_run_count() == 0) {
        std::fprintf(stderr, "No test case matches the filter %s\n", filter.c_str());
        return 1;
    }
    // A skipped case checked nothing, and CTest would still show the program as passed: it
    // fails the run unless CORVINTA_TEST_ALLOW_SKIPS is set (on a machine known to lack what
    // the case needs).
    if (run.skipped_test_count() > 0 && qEnvironmentVariableIsEmpty("CORVINTA_TEST_ALLOW_SKIPS")) {
        std::fprintf(stderr,
                     "%d case(s) skipped (listed above as SKIPPED); set CORVINTA_TEST_ALLOW_SKIPS=1 to let "
                     "skips pass\n",
                     run.skipped_test_count());
        return 1;
    }
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    corvinta::exitSkippingStaticTeardown(runTests(argc, argv));
}
