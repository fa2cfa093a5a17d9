// Runs the quick-notes and search screen tests over a real application state on a temporary
// data folder holding a few meetings. The retrieval index's embedding waits at a gate that the
// tests open (testIndexGate.open()), so a test can type and search while the start-up
// indexing still runs.
#include "AppEnvironment.h"
#include "AppState.h"
#include "LlamaTextModelRuntime.h"
#include "MeetingBuilder.h"
#include "MeetingStore.h"
#include "NotificationCenter.h"
#include "QuickTestSetup.h"
#include "ScreenCapture.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "WhisperSpeechEngine.h"
#include "X11WindowSource.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

using namespace corvinta;

namespace {

// Stands in for the real embedding and blocks each call until the gate has been opened. It never
// yields a vector, so these tests run without embeddings even after the gate opens.
class GateEmbedding : public corvinta::SentenceEmbedding
{
public:
    explicit GateEmbedding(std::shared_ptr<QSemaphore> gate) : m_gate(std::move(gate)) {}
    std::optional<QList<double>> vector(const QString&) override
    {
        // The permit is handed back at once, so a single open() lets through every waiting call,
        // one after another, and all later ones as well.
        m_gate->acquire();
        m_gate->release();
        return std::nullopt;
    }

private:
    std::shared_ptr<QSemaphore> m_gate;
};

// The notes are stored as the meeting's summary; each sample lasts 1800 seconds, half an hour.
Meeting sampleMeeting(const QString& title, const QDateTime& date, const QString& notes)
{
    return test::MeetingBuilder().title(title).date(date).duration(1800).summary(notes).build();
}

} // namespace

// The QML side of the gate. It shares the semaphore with the embeddings, so either side may be
// destroyed first. Opening it again only adds a permit, and there is no way to close it.
class IndexGate : public QObject
{
    Q_OBJECT
public:
    explicit IndexGate(std::shared_ptr<QSemaphore> gate) : m_gate(std::move(gate)) {}
    Q_INVOKABLE void open() { m_gate->release(); }

private:
    std::shared_ptr<QSemaphore> m_gate;
};

// The common set-up, and for each test file's engine an application state whose index is held.
class ScreensSetup : public QuickTestSetup
{
    Q_OBJECT
public:
    // A test may end without opening its gate. Every gate is opened before the states are
    // destroyed, so that no embedding call stays blocked in acquire() with nobody left to release
    // it.
    ~ScreensSetup() override
    {
        for (auto& gate : m_gates)
            gate->open();
        m_states.clear();
    }

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        QuickTestSetup::qmlEngineAvailable(engine);
        // The number of states so far names the folder, giving 0, 1, 2 and so on, so each engine
        // starts with its own meetings. It has to be read before the new state is added below.
        const QString folder = m_dir.path() + u'/' + QString::number(m_states.size());
        const QString data = folder + QStringLiteral("/Corvinta");
        // The meetings are saved before the state exists, so they are already on disk when its
        // start-up indexing begins.
        MeetingStore store(corvinta::DataFolder(data), folder + QStringLiteral("/Documents"));
        const QDateTime now = QDateTime::currentDateTime();
        store.saveMeeting(
            sampleMeeting(QStringLiteral("Budget review"), now.addDays(-1),
                          QStringLiteral("## Decisions\n- We cut the travel budget by ten percent\n"
                                         "- [x] Finance sends the new budget numbers")));
        store.saveMeeting(sampleMeeting(QStringLiteral("Hiring plan"), now.addDays(-2),
                                        QStringLiteral("Two engineers join the platform team in March.")));
        store.saveMeeting(sampleMeeting(QStringLiteral("Vendor call"), now.addDays(-3),
                                        QStringLiteral("The vendor lowered the support contract price.")));

        // The settings are created once and shared by all the states, so a value changed under one
        // engine is still there for the next.
        if (!m_settings) {
            m_settings = std::make_unique<SettingsStore>(m_dir.path() + QStringLiteral("/settings.ini"));
            SettingsKeys::registerDefaults(*m_settings);
        }
        AppState::Environment env;
        env.settings = m_settings.get();
        env.dataFolder = corvinta::DataFolder(data);
        env.documentsDirectory = folder + QStringLiteral("/Documents");
        env.buildNumber = QStringLiteral("1");
        // The speech, assistant and hub addresses all point to a local port instead of a real
        // service.
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:9"));
        env.speechEngine = std::make_shared<corvinta::speech::WhisperSpeechEngine>(nowhere);
        env.assistantRuntime = std::make_shared<corvinta::LlamaTextModelRuntime>(nowhere);
        env.windows = &m_windows;
        env.notifications = &m_notifications;
        env.screenCapture = std::make_shared<ScreenCapture>();
        env.hubHost = nowhere;
        env.notificationsEnabled = false;
        // Starts with no permits, so the first embedding call already waits. The factory below
        // captures the pointer by value, and every embedding it makes shares this one gate.
        auto gate = std::make_shared<QSemaphore>(0);
        env.sentenceEmbedding = [gate] { return std::make_unique<GateEmbedding>(gate); };
        m_gates.push_back(std::make_unique<IndexGate>(gate));
        m_states.push_back(std::make_unique<AppState>(env));
        // QML receives plain pointers while this object keeps ownership. The vectors hold
        // unique_ptrs, so growing them for a later engine does not move the objects that earlier
        // engines point to.
        engine->rootContext()->setContextProperty(QStringLiteral("testAppState"), m_states.back().get());
        engine->rootContext()->setContextProperty(QStringLiteral("testIndexGate"), m_gates.back().get());
    }

private:
    // The states are declared last and so are destroyed first, ahead of the gates, settings and
    // window source they were given, and before the temporary folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    X11WindowSource m_windows;
    NotificationCenter m_notifications;
    std::vector<std::unique_ptr<IndexGate>> m_gates;
    std::vector<std::unique_ptr<AppState>> m_states;
};

// Expands to the program's main(). The moc output is included after it because classes with
// Q_OBJECT are defined in this source file, not in a header.
QUICK_TEST_MAIN_WITH_SETUP(ui_screens_test, ScreensSetup)
#include "ScreensTestMain.moc"
