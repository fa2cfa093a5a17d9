#pragma once
// Asks Corvinta's update service, when the user asks, whether a newer version is offered.
//
//   UpdateService updates(ServiceHosts::updateHost(settings), BuildConfig::version());
//   co_await updates.checkForUpdates();   // never throws; the outcome is state()
//   if (updates.state().kind == UpdateService::UpdateAvailable) updates.openDownload();
//
// The request is GET <host>/v1/version?current=<currentVersion> with no body and no headers
// of our own, bounded by Timings and kMaxReplyBytes; the server decides through "update_available" and the
// client never compares version texts. An offer's download address is used only when it is HTTPS; any other
// address counts as no usable address (up to date). The application downloads and installs
// nothing itself: openDownload() hands the address to the desktop.
//
// Main thread only: the check suspends while the reply is awaited and every state change is
// made there. Overlapping checks are not refused; the one that finishes last decides. The
// service must outlive its checks.
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace corvinta {

// One offered update.
struct UpdateInfo
{
    Q_GADGET
    Q_PROPERTY(QString latest MEMBER latest)
    Q_PROPERTY(QUrl downloadURL MEMBER downloadURL)
    Q_PROPERTY(QString releaseNotes MEMBER releaseNotes)
    Q_PROPERTY(bool mandatory MEMBER mandatory)
public:
    QString latest; // the offered version, exactly as the server sent it
    QUrl downloadURL;
    QString releaseNotes; // may be empty
    bool mandatory = false;

    bool operator==(const UpdateInfo&) const = default;
};

class UpdateService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CheckState state READ checkState NOTIFY stateChanged)
    // The server's version text of an up-to-date or offer state; empty otherwise.
    Q_PROPERTY(QString latestVersion READ latestVersion NOTIFY stateChanged)
    Q_PROPERTY(corvinta::UpdateInfo offer READ offer NOTIFY stateChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged)
    // The status line of the updates section.
    Q_PROPERTY(QString statusDescription READ statusDescription NOTIFY stateChanged)
    // Invalid until a check got a response.
    Q_PROPERTY(QDateTime lastCheckedAt READ lastCheckedAtValue NOTIFY lastCheckedAtChanged)
    Q_PROPERTY(QString currentVersion READ currentVersion CONSTANT)
public:
    enum CheckState { Idle, Checking, UpToDate, UpdateAvailable, Failed };
    Q_ENUM(CheckState)

    // A check state with its payload; equal when the kind and its payload are equal.
    struct State
    {
        CheckState kind = Idle;
        QString latest;   // UpToDate
        UpdateInfo offer; // UpdateAvailable
        QString failure;  // Failed: a sentence for the user

        bool operator==(const State&) const = default;
        static State idle() { return {}; }
        static State checking() { return {Checking, {}, {}, {}}; }
        static State upToDate(const QString& latest) { return {UpToDate, latest, {}, {}}; }
        static State updateAvailable(const UpdateInfo& offer) { return {UpdateAvailable, {}, offer, {}}; }
        static State failed(const QString& sentence) { return {Failed, {}, {}, sentence}; }
    };

    struct Timings
    {
        int requestTimeoutMs = 10'000; // the request fails when no data moves for this long
        int overallTimeoutMs = 30'000; // and when it has not ended this long after it began
    };

    // The most reply body a check reads: an answer is a few hundred bytes of JSON with release
    // notes; a longer one fails the check with kServerError.
    static constexpr qint64 kMaxReplyBytes = 256 * 1024;

    static inline const QString kInvalidURL = QStringLiteral("Invalid update URL.");
    static inline const QString kUnreachable = QStringLiteral("Couldn't reach the update server.");
    static inline const QString kServerError = QStringLiteral("Update server returned an error.");

    // host: the update service's base address (ServiceHosts). currentVersion: this release's
    // short version, "0.0.0" when empty.
    UpdateService(QUrl host, QString currentVersion, Timings timings, QObject* parent = nullptr);
    UpdateService(QUrl host, QString currentVersion, QObject* parent = nullptr)
        : UpdateService(std::move(host), std::move(currentVersion), Timings{}, parent)
    {
    }
    ~UpdateService() override;

    const State& state() const { return m_state; }
    CheckState checkState() const { return m_state.kind; }
    QString latestVersion() const;
    UpdateInfo offer() const { return m_state.offer; }
    QString failureMessage() const { return m_state.failure; }
    QString statusDescription() const { return statusText(m_state); }
    std::optional<QDateTime> lastCheckedAt() const { return m_lastCheckedAt; }
    QString currentVersion() const { return m_currentVersion; }
    QUrl host() const { return m_host; }

    // Sets Checking, asks the server and sets the outcome (and lastCheckedAt when the server
    // answered). Never throws.
    QCoro::Task<> checkForUpdates();
    // Starts checkForUpdates() and returns at once (the check button).
    Q_INVOKABLE void check();

    // Opens the offer's download address with the desktop's default application when the
    // state is UpdateAvailable and the address is HTTPS; false otherwise.
    Q_INVOKABLE bool openDownload() const;

    static QString statusText(const State& state);
    // Whether an offer may use this download address: an HTTPS address with a host.
    static bool isUsableDownloadURL(const QUrl& url);
    // The state a reply with this status and body gives (status 200–299 decodes the body).
    static State outcome(int httpStatus, const QByteArray& body);

Q_SIGNALS:
    void stateChanged();
    void lastCheckedAtChanged();

private:
    void setState(State state);
    void setLastCheckedAt(const QDateTime& when);
    QDateTime lastCheckedAtValue() const { return m_lastCheckedAt.value_or(QDateTime()); }

    QUrl m_host;
    QString m_currentVersion;
    Timings m_timings;
    QNetworkAccessManager* m_network = nullptr;
    State m_state;
    std::optional<QDateTime> m_lastCheckedAt;
};

} // namespace corvinta
