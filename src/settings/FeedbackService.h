#pragma once
// Sends one piece of user feedback to Corvinta's feedback service and publishes how the latest
// submission went.
//
//   FeedbackService feedback(ServiceHosts::feedbackHost(settings), {BuildConfig::version(), …});
//   co_await feedback.submit(FeedbackService::Bug, text, 4, std::nullopt);  // never throws
//   feedback.state();   // Sent, or Failed with a sentence for the user
//
// The request is POST <host>/v1/feedback, "Content-Type: application/json", with one compact
// JSON object: category, the trimmed message, the rating and reply-to address when given,
// and the installation (the device identifier of DeviceIdentity, the product slug, the
// version and build, the kernel version, the hardware model and the locale). The reply is
// bounded by Timings and kMaxReplyBytes.
//
// Submissions: each submit() and each resetState() begins a new submission; a reply that
// arrives after a newer one began is dropped, so a late answer to an earlier send never
// changes what a newer form shows (the earlier feedback has still reached the server). The
// newest submission alone decides the state.
//
// Main thread only: submit() suspends while the request is in flight and makes every state
// change there. The service must outlive its submissions.
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace corvinta {

class FeedbackService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SendState state READ sendState NOTIFY stateChanged)
    // The sentence of a Failed state; empty otherwise.
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY stateChanged)
    // The number of the newest submission (see above); send() returns the number it began.
    Q_PROPERTY(int submission READ submission NOTIFY submissionChanged)
    // What is sent along, for the form's disclosure.
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(QString osVersion READ osVersion CONSTANT)
    Q_PROPERTY(QString deviceModel READ deviceModel CONSTANT)
public:
    enum Category { Bug, Feature, General, Praise };
    Q_ENUM(Category)
    enum SendState { Idle, Sending, Sent, Failed };
    Q_ENUM(SendState)

    struct State
    {
        SendState kind = Idle;
        QString failure; // Failed: a complete sentence for the user

        bool operator==(const State&) const = default;
    };

    // The installation the payload describes.
    struct Installation
    {
        QString version;     // short version; "0.0.0" when empty
        QString buildNumber; // "0" when empty
        QString machineIdPath = QStringLiteral("/etc/machine-id");
        QStringList deviceModelPaths = {QStringLiteral("/sys/devices/virtual/dmi/id/product_name"),
                                        QStringLiteral("/sys/firmware/devicetree/base/model")};
    };

    struct Timings
    {
        int transferTimeoutMs = 12'000; // the request fails when no data moves for this long
        int overallTimeoutMs = 30'000;  // and when it has not ended this long after it began
    };

    // The most reply body a submission reads (an error reply is a small JSON object). A longer
    // one is not read: the status alone decides (Sent, or the status's sentence).
    static constexpr qint64 kMaxReplyBytes = 64 * 1024;

    static constexpr int kMinimumMessageCharacters = 5;
    static inline const QString kTooShort = QStringLiteral("Please write at least a few words.");
    static inline const QString kBadURL = QStringLiteral("Bad feedback URL.");
    static inline const QString kUnreachable =
        QStringLiteral("Couldn't reach the feedback server. Check your connection and try again.");

    FeedbackService(QUrl host, Installation installation, Timings timings, QObject* parent = nullptr);
    FeedbackService(QUrl host, Installation installation, QObject* parent = nullptr)
        : FeedbackService(std::move(host), std::move(installation), Timings{}, parent)
    {
    }
    ~FeedbackService() override;

    const State& state() const { return m_state; }
    SendState sendState() const { return m_state.kind; }
    QString failureMessage() const { return m_state.failure; }
    int submission() const { return m_submission; }
    QString appVersion() const;
    QString osVersion() const;
    QString deviceModel() const;
    QUrl host() const { return m_host; }

    // Trims the message, refuses one under five characters, then posts the feedback and sets
    // Sent or Failed. Never throws.
    QCoro::Task<> submit(Category category, QString message, std::optional<int> rating,
                         std::optional<QString> contactEmail);
    // For the form: starts submit() (rating 0 = none, empty email = none) and returns the
    // number of the submission it began.
    Q_INVOKABLE int send(Category category, const QString& message, int rating, const QString& email);
    // Back to Idle; ends the current submission (its reply is dropped).
    Q_INVOKABLE void resetState();
    // For the form: whether Send is available (nothing in flight and the trimmed message has
    // at least five characters), and the user-perceived characters of a text.
    Q_INVOKABLE bool canSend(const QString& message) const;
    Q_INVOKABLE int charactersIn(const QString& text) const { return characterCount(text); }

    // Raw value sent as "category": "bug", "feature", "general", "praise".
    static QString rawValue(Category category);
    // User-perceived characters (grapheme clusters).
    static int characterCount(QStringView text);
    // The sentence for a known server code, else the fallback.
    static QString friendly(const std::optional<QString>& code, const QString& fallback);
    // The sentence a reply with this status (outside 200–299) and body gives.
    static QString failureSentence(int httpStatus, const QByteArray& body);

Q_SIGNALS:
    void stateChanged();
    void submissionChanged();

private:
    QJsonObject buildPayload(Category category, const QString& message, std::optional<int> rating,
                             const std::optional<QString>& contactEmail) const;
    int beginSubmission();
    void setState(State state);

    QUrl m_host;
    Installation m_installation;
    Timings m_timings;
    QNetworkAccessManager* m_network = nullptr;
    State m_state;
    int m_submission = 0;
};

} // namespace corvinta
