// The main of the screens' Qt Quick tests: a real application state on a temporary data
// folder, holding a day of overlapping meetings around now, reachable from the test files as
// the singleton TestState.state (Corvinta.ScreenTest).
#include "Meeting.h"
#include "UiAppState.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML module is registered only if something refers to its plugin class; these
// imports are that reference.
Q_IMPORT_QML_PLUGIN(Corvinta_CalendarPlugin)
Q_IMPORT_QML_PLUGIN(Corvinta_TodayPlugin)
#include <QtQuickTest/quicktest.h>
#include <memory>

namespace {

// Takes the length in minutes but stores seconds, so 60 becomes 3600. An empty transcript adds no
// segment at all, rather than one with empty text.
Meeting meetingAt(const QString& title, const QDateTime& start, double minutes,
                  const QString& transcript = {})
{
    Meeting meeting;
    meeting.title = title;
    meeting.date = start;
    meeting.duration = minutes * 60;
    if (!transcript.isEmpty()) {
        TranscriptSegment segment;
        segment.text = transcript;
        meeting.transcriptSegments.append(segment);
    }
    return meeting;
}

// Today at the given local time.
QDateTime todayAt(int hour, int minute)
{
    return QDateTime(QDate::currentDate(), QTime(hour, minute));
}

class TestState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* state READ state CONSTANT)
public:
    // Three meetings share the time from 13:40 to 13:55, which gives the screens a three-way
    // overlap. The other two sit close to midnight on either side: 00:05 to 00:20 and 23:50 to
    // 23:55, so both still end on the same day.
    TestState()
    {
        QList<Meeting> meetings{
            meetingAt(QStringLiteral("Weekly sync"), todayAt(13, 0), 60, QStringLiteral("we agreed to ship")),
            meetingAt(QStringLiteral("Design review"), todayAt(13, 25), 30),
            meetingAt(QStringLiteral("Hiring sync"), todayAt(13, 40), 20),
            meetingAt(QStringLiteral("Stand-up"), todayAt(0, 5), 15),
            meetingAt(QStringLiteral("Late planning"), todayAt(23, 50), 5),
        };
        // The fixture empties the application data folder before writing these meetings, so `main`
        // must have redirected the home by the time an engine first asks for this singleton.
        m_fixture = std::make_unique<corvinta::test::UiAppState>(meetings);
    }
    QObject* state() const { return m_fixture->state(); }

private:
    std::unique_ptr<corvinta::test::UiAppState> m_fixture;
};

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The factory runs when an engine first uses `TestState`, and the engine owns the object
        // it returns. Each engine therefore gets a new fixture.
        qmlRegisterSingletonType<TestState>(
            "Corvinta.ScreenTest", 1, 0, "TestState",
            [](QQmlEngine*, QJSEngine*) -> QObject* { return new TestState; });
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Every data, settings and model folder inside a temporary home.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/corvinta-screens-XXXXXX"));
    // `home` lives until `main` returns, so the folders outlast the whole test run and are removed
    // after it.
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit());
    QDir().mkpath(home.path() + QStringLiteral("/tmp"));
    qputenv("TMPDIR", (home.path() + QStringLiteral("/tmp")).toLocal8Bit());
    const QString runtime = home.path() + QStringLiteral("/run");
    QDir().mkpath(runtime);
    // The XDG rules require a runtime directory that only its owner can access, that is mode 0700.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "corvinta_screens", nullptr, &setup);
}

#include "ScreenTestMain.moc"
