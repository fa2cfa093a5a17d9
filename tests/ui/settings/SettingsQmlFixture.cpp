// What the settings screens' QML tests build on: a real application state over a temporary
// data folder (SettingsTestState), a local HTTP server for the update and feedback services,
// and the addresses the desktop was asked to open. Registered as Corvinta.SettingsTest.
#include "LocalHttpServer.h"
#include "SettingsTestState.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlEngine>
#include <QTemporaryDir>

using namespace corvinta;

namespace {

class SettingsFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList openedUrls READ openedUrls NOTIFY openedUrlsChanged)
    // Read by tryCompare, which polls.
    Q_PROPERTY(int requestCount READ requestCount)
    // Replies the feedback service's network layer has finished, also those it drops.
    Q_PROPERTY(int feedbackRepliesFinished READ feedbackRepliesFinished)
public:
    explicit SettingsFixture(QObject* parent = nullptr) : QObject(parent)
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    ~SettingsFixture() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    // Meetings: objects with title, daysAgo, durationSeconds, audioBytes (-1 none), summary,
    // transcript (list of texts). The state is made after the files are written.
    // transferTimeoutMs: the update and feedback requests' limit (0: the services' own), short
    // for a server that never answers.
    Q_INVOKABLE corvinta::AppState*
    makeState(const QVariantList& meetings, const QString& profileJson = QString(), int transferTimeoutMs = 0)
    {
        // A fresh server and state for each test.
        m_state.reset();
        m_opened.clear();
        m_server = std::make_unique<corvinta::test::LocalHttpServer>();
        m_state = std::make_unique<corvinta::test::SettingsTestState>(m_server->url(), transferTimeoutMs);
        for (const QVariant& entry : meetings) {
            const QVariantMap m = entry.toMap();
            corvinta::test::SampleMeeting sample;
            sample.title = m.value(QStringLiteral("title")).toString();
            sample.daysAgo = m.value(QStringLiteral("daysAgo")).toInt();
            sample.durationSeconds = m.value(QStringLiteral("durationSeconds")).toDouble();
            sample.audioBytes = m.value(QStringLiteral("audioBytes"), -1).toLongLong();
            if (m.contains(QStringLiteral("summary")))
                sample.summary = m.value(QStringLiteral("summary")).toString();
            sample.transcript = m.value(QStringLiteral("transcript")).toStringList();
            m_state->addMeeting(sample);
        }
        if (!profileJson.isEmpty())
            m_state->writeProfile(profileJson.toUtf8());
        AppState* state = &m_state->state();
        QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
        m_feedbackReplies = 0;
        connect(state->feedbackService()->findChild<QNetworkAccessManager*>(),
                &QNetworkAccessManager::finished, this, [this] { ++m_feedbackReplies; });
        return state;
    }

    Q_INVOKABLE QVariant setting(const QString& key) const { return m_state->settings().value(key); }
    // A stored value as an older or edited settings file may hold it.
    Q_INVOKABLE void setSetting(const QString& key, const QVariant& value)
    {
        m_state->settings().setValue(key, value);
    }
    Q_INVOKABLE int meetingFileCount() const
    {
        return int(
            QDir(m_state->dataDirectory() + QStringLiteral("/meetings")).entryList(QDir::Files).size());
    }

    Q_INVOKABLE void setRoute(const QString& target, int status, const QString& body, bool held = false,
                              bool silent = false)
    {
        corvinta::test::LocalHttpServer::Route route;
        route.status = status;
        route.body = body.toUtf8();
        route.held = held;
        route.silent = silent;
        m_server->setRoute(target.toUtf8(), route);
    }
    Q_INVOKABLE void releaseHeld(int count = -1) { m_server->releaseHeld(count); }
    Q_INVOKABLE QString requestBody(int i) const
    {
        return QString::fromUtf8(m_server->requests().value(i).body);
    }
    Q_INVOKABLE QString requestTarget(int i) const
    {
        return QString::fromUtf8(m_server->requests().value(i).target);
    }

    QStringList openedUrls() const { return m_opened; }
    int requestCount() const { return int(m_server->requests().size()); }
    int feedbackRepliesFinished() const { return m_feedbackReplies; }

public Q_SLOTS:
    void open(const QUrl& url)
    {
        m_opened << url.toString();
        Q_EMIT openedUrlsChanged();
    }

Q_SIGNALS:
    void openedUrlsChanged();

private:
    std::unique_ptr<corvinta::test::LocalHttpServer> m_server =
        std::make_unique<corvinta::test::LocalHttpServer>();
    std::unique_ptr<corvinta::test::SettingsTestState> m_state;
    QStringList m_opened;
    int m_feedbackReplies = 0;
};

// A private home, so nothing a screen starts touches the developer's own folders.
void setUpTestEnvironment()
{
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/corvinta-qml-test-XXXXXX"));
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/.cache")).toLocal8Bit());
    qmlRegisterType<SettingsFixture>("Corvinta.SettingsTest", 1, 0, "SettingsFixture");
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(setUpTestEnvironment)

#include "SettingsQmlFixture.moc"
