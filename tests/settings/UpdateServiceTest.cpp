// The update check against a local HTTP server on 127.0.0.1.
#include "UpdateService.h"

#include "ServiceServerFixture.h"
#include "TestSupport.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace corvinta;

using corvinta::test::LocalHttpServer;
using corvinta::test::service::answer;
using corvinta::test::service::refusedHost;
using corvinta::test::service::silence;
using corvinta::test::service::trickle;
using State = UpdateService::State;

namespace {

// Runs UpdateService against a local HTTP server and compares the state it ends in with the
// expected one. A test builds a JSON body with reply, installs it as a route under kTarget,
// creates the service with the server's address and a version, and runs check, which returns once
// the outcome is in. StateLog adds the states passed on the way. Because kTarget includes the
// query, a service meant to reach such a route has to be created with version 1.2.3. Installing
// another route under the same target between two checks changes what the next one sees.
constexpr char kTarget[] = "/v1/version?current=1.2.3";

// Joins the JSON by hand without escaping, so the arguments must not contain quotes or
// backslashes. Each byte of notes adds exactly one byte to the body, which the size limit test
// relies on.
QByteArray reply(const QByteArray& latest, bool available, const QByteArray& url, const QByteArray& notes,
                 bool mandatory)
{
    return "{\"latest\":\"" + latest + "\",\"min_supported\":\"1.0.0\",\"download_url\":\"" + url +
           "\",\"release_notes\":\"" + notes + "\",\"update_available\":" + (available ? "true" : "false") +
           ",\"mandatory\":" + (mandatory ? "true" : "false") + "}";
}

} // namespace

void PrintTo(const UpdateService::State& state, std::ostream* out)
{
    std::ostream& os = *out;
    // The kind is written as its number, to be looked up in the order of the enum.
    os << "State{" << int(state.kind) << ", latest=" << state.latest.toStdString()
       << ", offer=" << state.offer.latest.toStdString() << " "
       << state.offer.downloadURL.toString().toStdString()
       << " notes=" << state.offer.releaseNotes.toStdString() << " mandatory=" << state.offer.mandatory
       << ", failure=" << state.failure.toStdString() << "}";
}

namespace {

// Records every state the service publishes.
struct StateLog
{
    explicit StateLog(UpdateService& service)
    {
        // The lambda keeps the log's own address and a reference to the service, so a log must not
        // be copied or moved while the service can still publish. It stores a copy of the state at
        // each signal, which requires the service to set its state before emitting.
        QObject::connect(&service, &UpdateService::stateChanged,
                         [this, &service] { states << service.state(); });
    }
    QList<State> states;
};

void check(UpdateService& service)
{
    // Waits for the check to finish, so callers can read the outcome on the next line.
    corvinta::test::await(service.checkForUpdates());
}

struct ReplyCase
{
    // Used as the test's name suffix, so it must be unique and free of spaces and punctuation.
    const char* name;
    int status;
    QByteArray body;
    State expected;
};

class UpdateReplyTest : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(UpdateReplyTest, ServerReplyDecidesTheOutcome)
{
    const ReplyCase& c = GetParam();
    LocalHttpServer server;
    LocalHttpServer::Route route = answer(c.status, c.body);
    route.headers = {{"Content-Type", "application/json"}};
    server.setRoute(kTarget, route);
    UpdateService service(server.url(), QStringLiteral("1.2.3"));
    StateLog log(service);

    check(service);

    EXPECT_EQ(service.state(), c.expected);
    // Every check passes through Checking before its outcome, and a reply of any kind sets the time.
    ASSERT_EQ(log.states.size(), 2);
    // The log was connected before the check began, so its first entry is the step into Checking
    // and its second the outcome.
    EXPECT_EQ(log.states.first(), State::checking());
    EXPECT_TRUE(service.lastCheckedAt().has_value());
    // Exactly one request means there was no retry; the assertion also guards the first() calls
    // below.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().method, "GET");
    // The target is compared with its query, so an extra parameter would show up here.
    EXPECT_EQ(server.requests().first().target, kTarget);
    EXPECT_TRUE(server.requests().first().body.isEmpty());
}

// The mandatory row offers 3.0.0 at this same address and is accepted, so the version in the file
// name plays no part in the decision.
const QUrl kDownload(QStringLiteral("https://downloads.example.test/Corvinta-2.0.0.tar.gz"));

// A status outside 2xx is a server error whatever the body holds: the 500 row carries a perfectly
// good offer. With a 2xx status, a body that isn't a JSON object, lacks a required key or has one
// of the wrong type counts as unreachable. Otherwise an offer needs both update_available and an
// https address; without either, the state is up to date with the version the server named, even
// 9.9.9 against a local 1.2.3. Unknown keys are ignored.
INSTANTIATE_TEST_SUITE_P(
    Replies, UpdateReplyTest,
    ::testing::Values(
        ReplyCase{"newer", 200, reply("2.0.0", true, kDownload.toEncoded(), "Faster notes.", false),
                  State::updateAvailable({QStringLiteral("2.0.0"), kDownload, QStringLiteral("Faster notes."),
                                          false})},
        ReplyCase{"newerWithoutNotes", 200, reply("2.0.0", true, kDownload.toEncoded(), "", false),
                  State::updateAvailable({QStringLiteral("2.0.0"), kDownload, QString(), false})},
        ReplyCase{
            "mandatory", 200, reply("3.0.0", true, kDownload.toEncoded(), "Required.", true),
            State::updateAvailable({QStringLiteral("3.0.0"), kDownload, QStringLiteral("Required."), true})},
        // The server decides: "latest" differs from the local version, but no update is offered.
        ReplyCase{"same", 200, reply("9.9.9", false, kDownload.toEncoded(), "", false),
                  State::upToDate(QStringLiteral("9.9.9"))},
        ReplyCase{"offerWithEmptyAddress", 200, reply("2.0.0", true, "", "x", false),
                  State::upToDate(QStringLiteral("2.0.0"))},
        ReplyCase{"offerOverPlainHttp", 200,
                  reply("2.0.0", true, "http://downloads.example.test/c.tar.gz", "", false),
                  State::upToDate(QStringLiteral("2.0.0"))},
        ReplyCase{"offerOfALocalFile", 200, reply("2.0.0", true, "file:///usr/bin/corvinta", "", false),
                  State::upToDate(QStringLiteral("2.0.0"))},
        ReplyCase{"offerOfAScript", 200, reply("2.0.0", true, "javascript:alert(1)", "", false),
                  State::upToDate(QStringLiteral("2.0.0"))},
        ReplyCase{
            "extraKeysIgnored", 200,
            "{\"latest\":\"1.2.3\",\"min_supported\":\"1.0\",\"download_url\":\"\",\"release_notes\":\"\","
            "\"update_available\":false,\"mandatory\":false,\"channel\":\"beta\"}",
            State::upToDate(QStringLiteral("1.2.3"))},
        ReplyCase{"created", 201, reply("1.2.3", false, "", "", false),
                  State::upToDate(QStringLiteral("1.2.3"))},
        ReplyCase{"malformed", 200, "<html>not json</html>", State::failed(UpdateService::kUnreachable)},
        ReplyCase{"notAnObject", 200, "[1,2,3]", State::failed(UpdateService::kUnreachable)},
        ReplyCase{"emptyBody", 200, "", State::failed(UpdateService::kUnreachable)},
        ReplyCase{
            "missingMandatory", 200,
            "{\"latest\":\"2.0\",\"min_supported\":\"1.0\",\"download_url\":\"\",\"release_notes\":\"\","
            "\"update_available\":false}",
            State::failed(UpdateService::kUnreachable)},
        ReplyCase{
            "nullReleaseNotes", 200,
            "{\"latest\":\"2.0\",\"min_supported\":\"1.0\",\"download_url\":\"\",\"release_notes\":null,"
            "\"update_available\":false,\"mandatory\":false}",
            State::failed(UpdateService::kUnreachable)},
        ReplyCase{
            "availableAsText", 200,
            "{\"latest\":\"2.0\",\"min_supported\":\"1.0\",\"download_url\":\"\",\"release_notes\":\"\","
            "\"update_available\":\"true\",\"mandatory\":false}",
            State::failed(UpdateService::kUnreachable)},
        ReplyCase{"serverError", 500, reply("2.0.0", true, kDownload.toEncoded(), "", false),
                  State::failed(UpdateService::kServerError)},
        ReplyCase{"notFound", 404, "gone", State::failed(UpdateService::kServerError)},
        ReplyCase{"forbidden", 403, "{}", State::failed(UpdateService::kServerError)}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(UpdateServiceTest, StartsIdleWithoutACheckTime)
{
    UpdateService service(QUrl(QStringLiteral("https://updates.example.test")), QStringLiteral("1.2.3"));
    // Creating the service starts no check; the state stays idle until one is asked for.
    EXPECT_EQ(service.state(), State::idle());
    EXPECT_FALSE(service.lastCheckedAt().has_value());
    EXPECT_EQ(service.statusDescription(), QStringLiteral("Tap to check for updates"));
}

TEST(UpdateServiceTest, SendsTheCurrentVersionAsTheOnlyQueryItem)
{
    struct Row
    {
        QString version;
        QString sent;
    };
    // An empty version is sent and reported as 0.0.0. The third row has to be percent-encoded on
    // the way: a raw & would end the value at "1.0 beta" and make x=1 a second query item.
    for (const Row& row :
         {Row{QStringLiteral("1.2.3"), QStringLiteral("1.2.3")}, Row{QString(), QStringLiteral("0.0.0")},
          Row{QStringLiteral("1.0 beta&x=1"), QStringLiteral("1.0 beta&x=1")}}) {
        // A new server for each row keeps the request count at one. It has no route set, since
        // only the request matters here and not the outcome of the check.
        LocalHttpServer server;
        UpdateService service(server.url(), row.version);
        check(service);
        ASSERT_EQ(server.requests().size(), 1);
        const QUrl target(QString::fromLatin1(server.requests().first().target));
        EXPECT_EQ(target.path(), QStringLiteral("/v1/version"));
        const QUrlQuery query(target);
        ASSERT_EQ(query.queryItems().size(), 1) << target.toString().toStdString();
        // Decodes the value fully before comparing, so the test doesn't depend on which form of
        // escaping was sent.
        EXPECT_EQ(query.queryItemValue(QStringLiteral("current"), QUrl::FullyDecoded), row.sent);
        EXPECT_EQ(service.currentVersion(), row.sent);
    }
}

TEST(UpdateServiceTest, SilentServerTimesOutAndKeepsTheLastCheckTime)
{
    LocalHttpServer server;
    server.setRoute(kTarget, answer(200, reply("1.2.3", false, "", "", false)));
    // The small value keeps the wait for the silent server short.
    UpdateService service(server.url(), QStringLiteral("1.2.3"), UpdateService::Timings{200});
    check(service);
    ASSERT_EQ(service.state(), State::upToDate(QStringLiteral("1.2.3")));
    // Taken after a successful check, so that there is a time which the failing one could wrongly
    // clear or move.
    const std::optional<QDateTime> answered = service.lastCheckedAt();
    ASSERT_TRUE(answered.has_value());

    server.setRoute(kTarget, silence());
    check(service);
    EXPECT_EQ(service.state(), State::failed(UpdateService::kUnreachable));
    // No answer came, so the time still marks the last reply and not the last attempt.
    EXPECT_EQ(service.lastCheckedAt(), answered);
}

// Replies are read up to kMaxReplyBytes: one just inside still decodes, a longer one fails the
// check (the server did answer) without being read whole.
TEST(UpdateServiceTest, ReplyPastTheSizeLimitFailsTheCheck)
{
    // The reply with empty notes gives the size of everything around them. Filling the notes with
    // the row's size minus this one makes the body exactly as long as the row asks, which the
    // assertion on body.size() confirms.
    const QByteArray around = reply("2.0.0", true, kDownload.toEncoded(), "", false);
    struct Row
    {
        const char* name;
        qint64 replyBytes;
        bool decodes;
    };
    // The limit is inclusive: a body of exactly kMaxReplyBytes decodes and a single byte more
    // fails.
    for (const Row& row : {Row{"justInside", UpdateService::kMaxReplyBytes, true},
                           Row{"justPast", UpdateService::kMaxReplyBytes + 1, false},
                           Row{"megabytes", 8 * 1024 * 1024, false}}) {
        SCOPED_TRACE(row.name);
        const QByteArray notes(row.replyBytes - around.size(), 'n');
        const QByteArray body = reply("2.0.0", true, kDownload.toEncoded(), notes, false);
        ASSERT_EQ(body.size(), row.replyBytes);
        LocalHttpServer server;
        server.setRoute(kTarget, answer(200, body));
        UpdateService service(server.url(), QStringLiteral("1.2.3"));
        check(service);
        if (row.decodes) {
            ASSERT_EQ(service.checkState(), UpdateService::UpdateAvailable);
            // The notes are plain ASCII, so the decoded string has as many UTF-16 units as the
            // body had bytes; an equal size shows that nothing was cut off.
            EXPECT_EQ(service.offer().releaseNotes.size(), notes.size());
        } else {
            // Too long a reply is reported as a server error and not as unreachable, and the check
            // time below is set as for other replies.
            EXPECT_EQ(service.state(), State::failed(UpdateService::kServerError));
        }
        EXPECT_TRUE(service.lastCheckedAt().has_value());
    }
}

// A server that keeps sending a byte now and then never trips the transfer time-out; the
// overall deadline ends the check.
TEST(UpdateServiceTest, TricklingServerFailsAtTheDeadline)
{
    LocalHttpServer server;
    // The body is padded to 8000 bytes and sent at one per 10 ms, about 80 seconds in all. That is
    // longer than the 60 second wait below, so only the 300 ms deadline can end the check in time.
    server.setRoute(kTarget, trickle(200, reply("1.2.3", false, "", "", false)));
    UpdateService::Timings timings;
    timings.overallTimeoutMs = 300;
    UpdateService service(server.url(), QStringLiteral("1.2.3"), timings);
    // Pins the default, because the test itself runs with a much shorter one.
    EXPECT_EQ(UpdateService::Timings{}.overallTimeoutMs, 30'000) << "the product's deadline";
    // Starts the check without waiting for it, unlike the helper above. The wait that follows
    // needs the state to be Checking by the time this returns, or it would end at once.
    service.check();
    // A limit for a check that never ends, not a margin: the trickle takes over a minute.
    ASSERT_TRUE(
        corvinta::test::waitUntil([&] { return service.checkState() != UpdateService::Checking; }, 60000))
        << "the check outlived its deadline";
    EXPECT_EQ(service.state(), State::failed(UpdateService::kUnreachable));
    // Part of a body had arrived, but an unfinished reply doesn't count as an answer and sets no
    // time.
    EXPECT_FALSE(service.lastCheckedAt().has_value());
}

TEST(UpdateServiceTest, RefusedConnectionIsUnreachableWithoutACheckTime)
{
    const QUrl host = refusedHost();
    // An empty address would fail as an invalid one and never reach the refused connection this
    // test is about.
    ASSERT_FALSE(host.isEmpty());
    UpdateService service(host, QStringLiteral("1.2.3"));
    check(service);
    EXPECT_EQ(service.state(), State::failed(UpdateService::kUnreachable));
    EXPECT_FALSE(service.lastCheckedAt().has_value());
}

TEST(UpdateServiceTest, UnusableHostIsAnInvalidAddressWithoutARequest)
{
    LocalHttpServer server;
    QUrl withPath = server.url();
    withPath.setPath(QStringLiteral("/api"));
    // Plain http is turned down for a host that isn't local, though the other tests use it on
    // 127.0.0.1. Also refused are another scheme even on that address, an empty URL, https without
    // a host, and an otherwise usable address that already has a path.
    for (const QUrl& host :
         {QUrl(QStringLiteral("http://updates.example.test")), QUrl(QStringLiteral("ftp://127.0.0.1")),
          QUrl(), QUrl(QStringLiteral("https://")), withPath}) {
        UpdateService service(host, QStringLiteral("1.2.3"));
        StateLog log(service);
        check(service);
        // The address is judged within the check, so Checking is published even though nothing is
        // sent.
        EXPECT_EQ(log.states, (QList<State>{State::checking(), State::failed(UpdateService::kInvalidURL)}))
            << host.toString().toStdString();
        EXPECT_FALSE(service.lastCheckedAt().has_value());
    }
    // Only the address with the path leads to this server, so this shows that it was refused
    // before connecting rather than after a failed request.
    EXPECT_EQ(server.totalRequests(), 0);
}

TEST(UpdateServiceTest, LaterOutcomeReplacesAnEarlierOffer)
{
    LocalHttpServer server;
    server.setRoute(kTarget, answer(200, reply("2.0.0", true, kDownload.toEncoded(), "n", false)));
    UpdateService service(server.url(), QStringLiteral("1.2.3"));
    check(service);
    ASSERT_EQ(service.checkState(), UpdateService::UpdateAvailable);
    EXPECT_EQ(service.latestVersion(), QStringLiteral("2.0.0"));

    server.setRoute(kTarget, answer(500, {}));
    check(service);
    EXPECT_EQ(service.state(), State::failed(UpdateService::kServerError));
    // A failure resets the offer to its default value, so neither the version nor the download
    // address of 2.0.0 can still be shown or opened.
    EXPECT_EQ(service.offer(), UpdateInfo{});
    EXPECT_TRUE(service.latestVersion().isEmpty());
}

TEST(UpdateServiceTest, RepeatedCheckWithTheSameReplyPassesThroughCheckingEachTime)
{
    LocalHttpServer server;
    server.setRoute(kTarget, answer(200, reply("1.2.3", false, "", "", false)));
    UpdateService service(server.url(), QStringLiteral("1.2.3"));
    StateLog log(service);
    check(service);
    check(service);
    const State done = State::upToDate(QStringLiteral("1.2.3"));
    // Two checks give four entries: the second outcome equals the first but is published again,
    // because Checking came in between.
    EXPECT_EQ(log.states, (QList<State>{State::checking(), done, State::checking(), done}));
}

TEST(UpdateServiceTest, StatusLineFollowsTheState)
{
    const UpdateInfo offer{QStringLiteral("2.0"), kDownload, {}, false};
    // The text comes from the state alone, so no service is needed. The version is inserted as it
    // stands, and a failure shows its own message.
    const std::pair<State, QString> rows[] = {
        {State::idle(), QStringLiteral("Tap to check for updates")},
        {State::checking(), QStringLiteral("Checking…")},
        {State::upToDate(QStringLiteral("1.4 beta")),
         QStringLiteral("You're on the latest version (1.4 beta)")},
        {State::updateAvailable(offer), QStringLiteral("A new version is available")},
        {State::failed(QStringLiteral("Update server returned an error.")),
         QStringLiteral("Update server returned an error.")},
    };
    for (const auto& [state, text] : rows)
        EXPECT_EQ(UpdateService::statusText(state), text);
}

// Receives the addresses the desktop would open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Qt calls this by the name given to setUrlHandler, so it must stay a slot called open that
    // takes a QUrl. That also requires Q_OBJECT, and with it the .moc include at the end, since
    // the class is declared in a source file.
    void open(const QUrl& url) { urls << url; }
};

TEST(UpdateServiceTest, DownloadOpensOnlyAnHttpsOffer)
{
    OpenedUrls opened;
    // All four schemes are caught, so an address that was wrongly let through would land in the
    // list instead of starting a program on the machine.
    for (const char* scheme : {"https", "http", "file", "javascript"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opened, "open");

    LocalHttpServer server;
    UpdateService service(server.url(), QStringLiteral("1.2.3"));
    EXPECT_FALSE(service.openDownload()); // no offer yet

    // The server claims an update, but its plain http address makes the outcome up to date, which
    // leaves nothing to open.
    server.setRoute(kTarget,
                    answer(200, reply("1.2.3", true, "http://downloads.example.test/c.tar.gz", "", false)));
    check(service);
    EXPECT_FALSE(service.openDownload());

    server.setRoute(kTarget, answer(200, reply("2.0.0", true, kDownload.toEncoded(), "", false)));
    check(service);
    EXPECT_TRUE(service.openDownload());
    // The list covers the whole test, so a single entry also proves that the two refused calls
    // opened nothing.
    EXPECT_EQ(opened.urls, QList<QUrl>{kDownload});

    // Handlers are registered for the whole process, while the receiver ends with this function;
    // left in place, they would point at a destroyed object.
    for (const char* scheme : {"https", "http", "file", "javascript"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

} // namespace

#include "UpdateServiceTest.moc"
