// Feedback submission against a local HTTP server on 127.0.0.1.
#include "FeedbackService.h"

#include "DeviceIdentity.h"
#include "ServiceServerFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

using corvinta::test::LocalHttpServer;
using corvinta::test::service::answer;
using corvinta::test::service::refusedHost;
using corvinta::test::service::silence;
using corvinta::test::service::trickle;
using State = FeedbackService::State;

namespace {

constexpr char kTarget[] = "/v1/feedback";
const QString kMachineId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kDeviceId = QStringLiteral("A191B766-AE1D-41B5-8B35-3C79D741A110");

} // namespace

void PrintTo(const FeedbackService::State& state, std::ostream* os)
{
    *os << "State{" << int(state.kind) << ", " << state.failure.toStdString() << "}";
}

namespace {

// The installation files a submission reads, in a temporary folder.
class FeedbackFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        write(QStringLiteral("machine-id"), kMachineId.toLatin1() + "\n");
        write(QStringLiteral("product_name"), QByteArray("Corvinta Test Board\n\0junk", 26));
    }

    void write(const QString& name, const QByteArray& content)
    {
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    FeedbackService::Installation installation(QString version = QStringLiteral("1.2"),
                                               QString build = QStringLiteral("45")) const
    {
        FeedbackService::Installation i;
        i.version = std::move(version);
        i.buildNumber = std::move(build);
        i.machineIdPath = m_dir.filePath(QStringLiteral("machine-id"));
        i.deviceModelPaths = {m_dir.filePath(QStringLiteral("product_name"))};
        return i;
    }

    std::unique_ptr<FeedbackService> service(FeedbackService::Timings timings = {})
    {
        return std::make_unique<FeedbackService>(m_server.url(), installation(), timings);
    }

    QJsonObject sentBody(qsizetype i = 0) const
    {
        return QJsonDocument::fromJson(m_server.requests().at(i).body).object();
    }

    QTemporaryDir m_dir;
    LocalHttpServer m_server;
};

void submit(FeedbackService& service, FeedbackService::Category category, const QString& message,
            std::optional<int> rating = std::nullopt, std::optional<QString> email = std::nullopt)
{
    corvinta::test::await(service.submit(category, message, rating, email));
}

struct ReplyCase
{
    const char* name;
    int status;
    QByteArray body;
    State expected;
};

class FeedbackReplyTest : public FeedbackFixture, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(FeedbackReplyTest, ServerReplyDecidesTheOutcome)
{
    const ReplyCase& c = GetParam();
    m_server.setRoute(kTarget, answer(c.status, c.body));
    auto feedback = service();
    QList<State> states;
    QObject::connect(feedback.get(), &FeedbackService::stateChanged, [&] { states << feedback->state(); });

    submit(*feedback, FeedbackService::General, QStringLiteral("The notes were great."));

    EXPECT_EQ(feedback->state(), c.expected);
    EXPECT_EQ(states, (QList<State>{{FeedbackService::Sending, {}}, c.expected}));
    EXPECT_EQ(m_server.requests().size(), 1);
}

const State kSent{FeedbackService::Sent, {}};
State failed(const char* sentence)
{
    return {FeedbackService::Failed, QString::fromUtf8(sentence)};
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FeedbackReplyTest,
    ::testing::Values(
        ReplyCase{"accepted", 200, "{\"ok\":true}", kSent},
        ReplyCase{"createdWithAnyBody", 201, "<html>", kSent}, ReplyCase{"noContent", 204, "", kSent},
        ReplyCase{"knownCodeWinsOverServerText", 429,
                  "{\"error\":\"Slow down, friend.\",\"code\":\"rate_limited\"}",
                  failed("You just sent feedback — please wait a minute before sending another.")},
        ReplyCase{"tooShort", 400, "{\"code\":\"message_too_short\"}",
                  failed("Please write at least a few words.")},
        ReplyCase{"tooLong", 413, "{\"code\":\"message_too_long\"}",
                  failed("Feedback is too long. Please trim it under 8000 characters.")},
        ReplyCase{"badEmail", 400, "{\"code\":\"bad_email\",\"error\":null}",
                  failed("That email address looks invalid.")},
        ReplyCase{"badCategory", 400, "{\"code\":\"bad_category\"}", failed("Invalid feedback category.")},
        ReplyCase{"badRating", 400, "{\"code\":\"bad_rating\"}", failed("Rating must be between 1 and 5.")},
        ReplyCase{"serverSentenceWithoutCode", 400, "{\"error\":\"Your message mentions a banned word.\"}",
                  failed("Your message mentions a banned word.")},
        ReplyCase{"codesAreCaseSensitive", 400, "{\"error\":\"Too many.\",\"code\":\"Rate_Limited\"}",
                  failed("Too many.")},
        ReplyCase{"unknownCodeWithoutSentence", 400, "{\"code\":\"teapot\"}", failed("Server returned 400.")},
        ReplyCase{"htmlError", 500, "<html><body>Internal error</body></html>",
                  failed("Server returned 500.")},
        ReplyCase{"numericErrorMakesTheReplyUndecodable", 500, "{\"error\":42,\"code\":\"rate_limited\"}",
                  failed("Server returned 500.")},
        ReplyCase{"emptyError", 503, "", failed("Server returned 503.")}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

struct BodyCase
{
    const char* name;
    FeedbackService::Category category;
    QString message;
    std::optional<int> rating;
    std::optional<QString> email;
    QJsonObject expected; // category, message, and the optional members
};

class FeedbackBodyTest : public FeedbackFixture, public ::testing::WithParamInterface<BodyCase>
{
};

TEST_P(FeedbackBodyTest, PostsOneJsonObject)
{
    const BodyCase& c = GetParam();
    m_server.setRoute(kTarget, answer(201, {}));
    auto feedback = service();
    submit(*feedback, c.category, c.message, c.rating, c.email);
    ASSERT_EQ(feedback->state(), kSent);

    ASSERT_EQ(m_server.requests().size(), 1);
    const LocalHttpServer::Request& request = m_server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kTarget);
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_FALSE(request.body.contains('\n')) << "compact JSON";

    QJsonObject body = sentBody();
    const QJsonObject expectedInstallation{
        {QStringLiteral("identity"),
         QJsonObject{{QStringLiteral("machine_id"), kDeviceId},
                     {QStringLiteral("product_slug"), QStringLiteral("corvinta")}}},
        {QStringLiteral("app"), QJsonObject{{QStringLiteral("version"), QStringLiteral("1.2")},
                                            {QStringLiteral("build_number"), QStringLiteral("45")}}},
        {QStringLiteral("device"),
         QJsonObject{{QStringLiteral("os_version"), DeviceIdentity::osVersion()},
                     {QStringLiteral("model"), QStringLiteral("Corvinta Test Board")},
                     {QStringLiteral("locale"), QLocale::system().name()}}}};
    QJsonObject expected = c.expected;
    for (auto it = expectedInstallation.begin(); it != expectedInstallation.end(); ++it)
        expected.insert(it.key(), it.value());
    EXPECT_EQ(body, expected) << QJsonDocument(body).toJson().toStdString();
}

QJsonObject fields(const char* category, const char* message)
{
    return {{QStringLiteral("category"), QString::fromUtf8(category)},
            {QStringLiteral("message"), QString::fromUtf8(message)}};
}

QJsonObject with(QJsonObject object, const char* key, QJsonValue value)
{
    object.insert(QLatin1String(key), value);
    return object;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, FeedbackBodyTest,
    ::testing::Values(
        BodyCase{"plain", FeedbackService::General, QStringLiteral("Works well."), std::nullopt, std::nullopt,
                 fields("general", "Works well.")},
        BodyCase{"trimmedMessage", FeedbackService::Bug, QStringLiteral("  \n\tIt crashed on stop.\n \n"),
                 std::nullopt, std::nullopt, fields("bug", "It crashed on stop.")},
        BodyCase{"ratingAsANumber", FeedbackService::Praise, QStringLiteral("Love it"), 3, std::nullopt,
                 with(fields("praise", "Love it"), "rating", 3)},
        BodyCase{"ratingPassedUnchanged", FeedbackService::Feature, QStringLiteral("More exports"), 9,
                 std::nullopt, with(fields("feature", "More exports"), "rating", 9)},
        BodyCase{"trimmedAddress", FeedbackService::General, QStringLiteral("Hello there"), std::nullopt,
                 QStringLiteral("  me@example.test \n"),
                 with(fields("general", "Hello there"), "contact_email", QStringLiteral("me@example.test"))},
        BodyCase{"blankAddressLeftOut", FeedbackService::General, QStringLiteral("Hello there"), std::nullopt,
                 QStringLiteral("   "), fields("general", "Hello there")},
        BodyCase{"emptyAddressLeftOut", FeedbackService::General, QStringLiteral("Hello there"), std::nullopt,
                 QString(), fields("general", "Hello there")},
        BodyCase{"fiveComposedEmoji", FeedbackService::Praise,
                 QStringLiteral("👍🏽👨‍👩‍👧🇩🇪👍🏽❤️"), std::nullopt,
                 std::nullopt, fields("praise", "👍🏽👨‍👩‍👧🇩🇪👍🏽❤️")}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return std::string(info.param.name); });

TEST_F(FeedbackFixture, ShortMessageFailsWithoutARequest)
{
    auto feedback = service();
    for (const QString& message : {QStringLiteral("  abcd \n "), QStringLiteral(""), QStringLiteral("\n\n"),
                                   QStringLiteral("👍🏽👍🏽👍🏽👍🏽")}) {
        feedback->resetState();
        QList<State> states;
        auto connection = QObject::connect(feedback.get(), &FeedbackService::stateChanged,
                                           [&] { states << feedback->state(); });
        submit(*feedback, FeedbackService::Bug, message);
        QObject::disconnect(connection);
        EXPECT_EQ(states, QList<State>{failed("Please write at least a few words.")})
            << message.toStdString();
    }
    EXPECT_EQ(m_server.totalRequests(), 0);
}

TEST_F(FeedbackFixture, InstallationDefaultsWhenUnknown)
{
    m_server.setRoute(kTarget, answer(200, {}));
    FeedbackService::Installation bare = installation(QString(), QString());
    bare.machineIdPath = m_dir.filePath(QStringLiteral("missing"));
    bare.deviceModelPaths = {m_dir.filePath(QStringLiteral("missing"))};
    FeedbackService feedback(m_server.url(), bare);
    submit(feedback, FeedbackService::General, QStringLiteral("Hello there"));
    const QJsonObject body = sentBody();
    EXPECT_EQ(body.value(u"identity").toObject(),
              (QJsonObject{{QStringLiteral("machine_id"), QString()},
                           {QStringLiteral("product_slug"), QStringLiteral("corvinta")}}));
    EXPECT_EQ(body.value(u"app").toObject(),
              (QJsonObject{{QStringLiteral("version"), QStringLiteral("0.0.0")},
                           {QStringLiteral("build_number"), QStringLiteral("0")}}));
    EXPECT_EQ(body.value(u"device").toObject().value(u"model").toString(), QStringLiteral("unknown"));
    EXPECT_EQ(feedback.appVersion(), QStringLiteral("0.0.0 (0)"));
}

TEST_F(FeedbackFixture, SilentServerTimesOut)
{
    m_server.setRoute(kTarget, silence());
    auto feedback = service(FeedbackService::Timings{200});
    submit(*feedback, FeedbackService::General, QStringLiteral("Hello there"));
    EXPECT_EQ(feedback->state(),
              failed("Couldn't reach the feedback server. Check your connection and try again."));
}

// A reply past kMaxReplyBytes is not read: its status alone decides.
TEST_F(FeedbackFixture, ReplyPastTheSizeLimitIsDecidedByItsStatus)
{
    const QByteArray huge = "{\"error\":\"" + QByteArray(8 * 1024 * 1024, 'e') + "\"}";
    struct Row
    {
        const char* name;
        int status;
        QByteArray body;
        State expected;
    };
    const QByteArray inside = "{\"error\":\"" + QByteArray(FeedbackService::kMaxReplyBytes - 12, 'w') + "\"}";
    ASSERT_EQ(inside.size(), FeedbackService::kMaxReplyBytes);
    for (const Row& row :
         {Row{"acceptedWithAHugeBody", 200, huge, kSent},
          Row{"refusedWithAHugeSentence", 400, huge, failed("Server returned 400.")},
          Row{"refusedJustInsideTheLimit",
              400,
              inside,
              {FeedbackService::Failed, QString::fromUtf8(inside.mid(10, inside.size() - 12))}}}) {
        SCOPED_TRACE(row.name);
        m_server.setRoute(kTarget, answer(row.status, row.body));
        auto feedback = service();
        submit(*feedback, FeedbackService::General, QStringLiteral("Hello there"));
        EXPECT_EQ(feedback->state(), row.expected);
    }
}

// Bytes that keep coming, slowly, never trip the transfer time-out; the overall deadline ends
// the submission.
TEST_F(FeedbackFixture, TricklingServerFailsAtTheDeadline)
{
    m_server.setRoute(kTarget, trickle(200, "{\"ok\":true}"));
    FeedbackService::Timings timings;
    timings.overallTimeoutMs = 300;
    EXPECT_EQ(FeedbackService::Timings{}.overallTimeoutMs, 30'000) << "the product's deadline";
    auto feedback = service(timings);
    feedback->send(FeedbackService::General, QStringLiteral("Hello there"), 0, QString());
    // A limit for a submission that never ends, not a margin: the trickle takes over a minute.
    ASSERT_TRUE(
        corvinta::test::waitUntil([&] { return feedback->sendState() != FeedbackService::Sending; }, 60000))
        << "the submission outlived its deadline";
    EXPECT_EQ(feedback->state(),
              failed("Couldn't reach the feedback server. Check your connection and try again."));
}

TEST_F(FeedbackFixture, RefusedConnectionIsATransferFailure)
{
    const QUrl host = refusedHost();
    ASSERT_FALSE(host.isEmpty());
    FeedbackService feedback(host, installation());
    submit(feedback, FeedbackService::General, QStringLiteral("Hello there"));
    EXPECT_EQ(feedback.state(),
              failed("Couldn't reach the feedback server. Check your connection and try again."));
}

TEST_F(FeedbackFixture, UnusableHostIsABadAddress)
{
    for (const QUrl& host :
         {QUrl(QStringLiteral("http://feedback.example.test")), QUrl(), QUrl(QStringLiteral("mailto:x@y"))}) {
        FeedbackService feedback(host, installation());
        QList<State> states;
        QObject::connect(&feedback, &FeedbackService::stateChanged, [&] { states << feedback.state(); });
        submit(feedback, FeedbackService::General, QStringLiteral("Hello there"));
        EXPECT_EQ(states, (QList<State>{{FeedbackService::Sending, {}}, failed("Bad feedback URL.")}))
            << host.toString().toStdString();
    }
    EXPECT_EQ(m_server.totalRequests(), 0);
}

TEST_F(FeedbackFixture, ResetNotifiesOnlyWhenTheStateChanges)
{
    m_server.setRoute(kTarget, answer(500, {}));
    auto feedback = service();
    QSignalSpy changed(feedback.get(), &FeedbackService::stateChanged);
    feedback->resetState();
    EXPECT_EQ(changed.count(), 0);
    submit(*feedback, FeedbackService::General, QStringLiteral("Hello there"));
    ASSERT_EQ(feedback->sendState(), FeedbackService::Failed);
    changed.clear();
    feedback->resetState();
    EXPECT_EQ(feedback->state(), State{});
    EXPECT_EQ(changed.count(), 1);
}

// Counts the replies the service's network layer has finished (also those the service drops).
std::unique_ptr<QSignalSpy> finishedReplies(FeedbackService& service)
{
    return std::make_unique<QSignalSpy>(service.findChild<QNetworkAccessManager*>(),
                                        &QNetworkAccessManager::finished);
}

TEST_F(FeedbackFixture, LateReplyOfAnEarlierSendLeavesANewerSubmissionAlone)
{
    auto feedback = service();
    const auto finished = finishedReplies(*feedback);

    // The first form sends and is closed while its request is in flight.
    m_server.setRoute(kTarget, answer(200, {}, true));
    const int first = feedback->send(FeedbackService::Bug, QStringLiteral("First draft text"), 0, QString());
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return m_server.requests().size() == 1; }));

    // A new form opens (the sidebar resets the service) and sends its own feedback.
    feedback->resetState();
    m_server.setRoute(kTarget, answer(400, "{\"error\":\"Second one refused.\"}", true));
    const int second =
        feedback->send(FeedbackService::Praise, QStringLiteral("Second draft text"), 5, QString());
    EXPECT_NE(first, second);
    EXPECT_EQ(feedback->submission(), second);
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return m_server.requests().size() == 2; }));
    EXPECT_EQ(feedback->sendState(), FeedbackService::Sending);

    // The first reply arrives late: the newer submission is still in flight.
    m_server.releaseHeld(1);
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return finished->count() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(feedback->state(), (State{FeedbackService::Sending, {}}));

    m_server.releaseHeld();
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return feedback->sendState() != FeedbackService::Sending; }));
    EXPECT_EQ(feedback->state(), failed("Second one refused."));
}

TEST_F(FeedbackFixture, NewestOfTwoOverlappingSendsDecides)
{
    auto feedback = service();
    const auto finished = finishedReplies(*feedback);

    m_server.setRoute(kTarget, answer(500, {}, true));
    feedback->send(FeedbackService::Bug, QStringLiteral("First draft text"), 0, QString());
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return m_server.requests().size() == 1; }));
    m_server.setRoute(kTarget, answer(200, {}));
    feedback->send(FeedbackService::Bug, QStringLiteral("Second draft text"), 0, QString());
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return feedback->sendState() == FeedbackService::Sent; }));

    m_server.releaseHeld();
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return finished->count() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(feedback->state(), kSent);
}

TEST(FeedbackTextTest, CountsUserPerceivedCharacters)
{
    const std::pair<QString, int> rows[] = {
        {QString(), 0},
        {QStringLiteral("abcde"), 5},
        {QStringLiteral("👍🏽"), 1},
        {QStringLiteral("👨‍👩‍👧"), 1},
        {QStringLiteral("🇩🇪🇫🇷"), 2},
        {QStringLiteral("e\u0301e\u0301"), 2},
        {QStringLiteral("a\r\nb"), 3},
    };
    for (const auto& [text, count] : rows)
        EXPECT_EQ(FeedbackService::characterCount(text), count) << text.toStdString();
}

TEST(FeedbackTextTest, CategoriesSendTheirRawValues)
{
    EXPECT_EQ(FeedbackService::rawValue(FeedbackService::Bug), QStringLiteral("bug"));
    EXPECT_EQ(FeedbackService::rawValue(FeedbackService::Feature), QStringLiteral("feature"));
    EXPECT_EQ(FeedbackService::rawValue(FeedbackService::General), QStringLiteral("general"));
    EXPECT_EQ(FeedbackService::rawValue(FeedbackService::Praise), QStringLiteral("praise"));
}

} // namespace
