// The sound server wrapper against real PulseAudio servers of the test's own.
#include "AudioTestTools.h"
#include "PulseAudioContext.h"
#include "PulseRecordStream.h"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace corvinta;

using namespace corvinta::test;

namespace {

// The remap source makes a microphone out of a sink: what is played to feed appears on
// feed.monitor and from there on mic1. The order matters, because feed.monitor exists only once
// feed has been loaded.
QStringList devicesModules()
{
    return {QStringLiteral("module-null-sink sink_name=out1 sink_properties=device.description=OutOne"),
            QStringLiteral("module-null-sink sink_name=feed sink_properties=device.description=Feed"),
            QStringLiteral("module-remap-source source_name=mic1 master=feed.monitor "
                           "source_properties=device.description=MicOne")};
}

// Each test gets a server and a connected context of its own, so a test may change the defaults or
// end the server without touching the others.
class PulseAudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<PrivatePulseServer>(devicesModules());
        // A fatal failure in SetUp() keeps the test body from running, so the tests use m_server
        // and m_pulse without checking them.
        ASSERT_TRUE(m_server->ready()) << "pulseaudio did not start";
        m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("out1")});
        m_server->pactl({QStringLiteral("set-default-source"), QStringLiteral("mic1")});
        m_pulse = std::make_unique<PulseAudioContext>(m_server->address());
        ASSERT_TRUE(m_pulse->connect()) << m_pulse->lastError().toStdString();
    }
    // Members are destroyed in reverse order, so the context goes before the server it is
    // connected to, unless a test resets the server itself.
    std::unique_ptr<PrivatePulseServer> m_server;
    std::unique_ptr<PulseAudioContext> m_pulse;
};

// The result points into the list passed in, so it is valid only while that list lives unchanged.
// A missing name gives null.
const PulseAudioContext::Device* find(const QList<PulseAudioContext::Device>& list, const QString& name)
{
    for (const auto& d : list)
        if (d.name == name)
            return &d;
    return nullptr;
}

TEST_F(PulseAudioTest, ListsDevicesAndDefaults)
{
    const auto sources = m_pulse->sources();
    ASSERT_TRUE(sources);
    const auto* mic = find(*sources, QStringLiteral("mic1"));
    ASSERT_TRUE(mic);
    // mic1 takes its sound from a monitor, yet must be reported as an ordinary source.
    EXPECT_FALSE(mic->isMonitor);
    EXPECT_EQ(mic->description, QStringLiteral("MicOne"));
    const auto* monitor = find(*sources, QStringLiteral("out1.monitor"));
    ASSERT_TRUE(monitor);
    EXPECT_TRUE(monitor->isMonitor);

    const auto sinks = m_pulse->sinks();
    ASSERT_TRUE(sinks);
    const auto* out = find(*sinks, QStringLiteral("out1"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->description, QStringLiteral("OutOne"));
    // This name leads from a sink to its entry in the source list, the same one found above.
    EXPECT_EQ(out->monitorSourceName, QStringLiteral("out1.monitor"));

    const auto defaults = m_pulse->serverDefaults();
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->defaultSinkName, QStringLiteral("out1"));
    EXPECT_EQ(defaults->defaultSourceName, QStringLiteral("mic1"));
    EXPECT_TRUE(m_pulse->hasInputDevice());
}

TEST_F(PulseAudioTest, ReportsDeviceAndDefaultChanges)
{
    std::mutex mutex;
    QList<PulseAudioContext::Event> events;
    m_pulse->setEventHandler([&](PulseAudioContext::Event e) {
        std::lock_guard lock(mutex);
        events.append(e);
    });
    // Tells whether the event has arrived at any time since the handler was set, not how often.
    // The lock is taken anew for each poll, so the handler can append in between.
    auto saw = [&](PulseAudioContext::Event e) {
        return waitUntil([&] {
            std::lock_guard lock(mutex);
            return events.contains(e);
        });
    };
    m_server->pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                     QStringLiteral("source_name=mic2"), QStringLiteral("master=out1.monitor")});
    EXPECT_TRUE(saw(PulseAudioContext::Event::SourcesChanged));
    // Queried only after the event, so this shows that an owner who reacts to the event already
    // reads the new list.
    EXPECT_TRUE(find(*m_pulse->sources(), QStringLiteral("mic2")));

    m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("feed")});
    EXPECT_TRUE(saw(PulseAudioContext::Event::ServerChanged));
    EXPECT_EQ(m_pulse->serverDefaults()->defaultSinkName, QStringLiteral("feed"));

    // The handler is removed before the list is cleared; the other way round, an event arriving in
    // between would stay in the list and fail the check below. Removal also matters because the
    // handler refers to locals that end before m_pulse does.
    m_pulse->setEventHandler({});
    {
        std::lock_guard lock(mutex);
        events.clear();
    }
    m_server->pactl({QStringLiteral("set-default-sink"), QStringLiteral("out1")});
    // An event that must not come cannot be polled for, so the test gives it a fixed time to show
    // up. The default sink change just made is the kind that raised ServerChanged above.
    spinFor(300);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(events.isEmpty()) << "a removed handler was called";
}

TEST(PulseAudioNoServerTest, FailsWithoutAServer)
{
    PulseAudioContext pulse(QStringLiteral("unix:/nonexistent/corvinta/native"));
    EXPECT_FALSE(pulse.connect(std::chrono::milliseconds(2000)));
    EXPECT_FALSE(pulse.isConnected());
    EXPECT_FALSE(pulse.lastError().isEmpty());
    // This checks that the optional has no value: a query without a connection is told apart from
    // a server that has no sources, which would give an empty list.
    EXPECT_FALSE(pulse.sources());
    EXPECT_FALSE(pulse.serverDefaults());
    EXPECT_FALSE(pulse.hasInputDevice());
}

TEST_F(PulseAudioTest, ConnectionLossIsReportedAndQueriesStop)
{
    std::atomic<bool> lost{false};
    m_pulse->setEventHandler([&](PulseAudioContext::Event e) {
        if (e == PulseAudioContext::Event::ConnectionLost)
            lost = true;
    });
    // Ends the server while the context is still connected to it, which is the reverse of the
    // usual teardown.
    m_server.reset();
    EXPECT_TRUE(waitUntil([&] { return lost.load(); }));
    EXPECT_FALSE(m_pulse->isConnected());
    EXPECT_FALSE(m_pulse->sources());
}

// Two threads connect at once while the server does not answer yet: they share one attempt,
// neither tears down the other's, and both get its outcome.
TEST(PulseAudioConcurrentConnectTest, SecondConnectWaitsForTheFirstAttemptOfASlowServer)
{
    PrivatePulseServer server(devicesModules());
    ASSERT_TRUE(server.ready());
    PulseAudioContext pulse(server.address());
    server.pause();
    // Counts calls that returned, whatever their result. Zero after the pause shows that neither
    // gave up early, for instance because another attempt was already running.
    std::atomic<int> finished{0};
    std::atomic<bool> first{false};
    std::atomic<bool> second{false};
    std::thread a([&] {
        first = pulse.connect(std::chrono::minutes(2));
        ++finished;
    });
    std::thread b([&] {
        second = pulse.connect(std::chrono::minutes(2));
        ++finished;
    });
    spinFor(300); // both calls are waiting by now on any machine that runs this test
    EXPECT_EQ(finished.load(), 0);
    server.resume();
    a.join();
    b.join();
    EXPECT_TRUE(first.load());
    EXPECT_TRUE(second.load());
    EXPECT_TRUE(pulse.isConnected());
    // A query shows that the shared connection is usable, not merely marked as connected.
    EXPECT_TRUE(pulse.sources());
}

TEST(PulseAudioConcurrentConnectTest, SecondConnectShareTheFailureOfAHungServer)
{
    HungSoundServer hung;
    PulseAudioContext pulse(hung.address());
    // Both start as true, so a false at the end can only have come from connect().
    std::atomic<bool> first{true};
    std::atomic<bool> second{true};
    // This short time-out decides the outcome for both calls. The second allows two minutes, but
    // joins the attempt already running and so fails with it after about 1.5 seconds.
    std::thread a([&] { first = pulse.connect(std::chrono::milliseconds(1500)); });
    ASSERT_TRUE(waitUntil([&] { return hung.connections() == 1; }));
    // Started while the first waits for the server (its time-out is far away).
    std::thread b([&] { second = pulse.connect(std::chrono::minutes(2)); });
    a.join();
    b.join();
    EXPECT_FALSE(first.load());
    EXPECT_FALSE(second.load());
    EXPECT_FALSE(pulse.isConnected());
    EXPECT_EQ(hung.connections(), 1) << "the second call made a connection of its own";
    EXPECT_EQ(pulse.lastError(), QStringLiteral("the sound server did not answer"));
    EXPECT_FALSE(pulse.sources());
}

TEST(PulseAudioConcurrentConnectTest, DestructionEndsAConnectInFlight)
{
    HungSoundServer hung;
    auto pulse = std::make_unique<PulseAudioContext>(hung.address());
    std::atomic<bool> connected{true};
    std::thread caller([&] { connected = pulse->connect(std::chrono::minutes(10)); });
    // The counted connection proves that the thread is already inside connect(). Resetting earlier
    // could leave it to call through a null pointer.
    ASSERT_TRUE(waitUntil([&] { return hung.connections() == 1; }));
    pulse.reset(); // wakes the waiting call and returns once it has left, long before its time-out
    caller.join();
    EXPECT_FALSE(connected.load());
}

// An owner that goes away abandons the calls: a query and a stream's start that wait for a
// server held still return at once and fail, and so do the ones made afterwards, while the
// server stays held.
TEST(PulseAudioAbandonTest, AbandonedCallsReturnWithoutTheHeldServer)
{
    PrivatePulseServer server(devicesModules());
    ASSERT_TRUE(server.ready());
    // The thirty minutes here and in start() are far longer than the 60 seconds waited below, so a
    // time-out cannot be what ends the calls.
    PulseAudioContext pulse(server.address(), QStringLiteral("Test"), std::chrono::minutes(30));
    ASSERT_TRUE(pulse.connect());
    PulseRecordStream stream(pulse, QStringLiteral("mic1"), std::nullopt, QStringLiteral("Test"),
                             [](const float*, size_t, const PulseRecordStream::Format&, auto) {});
    // Held only now, since connect() above needs the server's answers.
    server.pause();
    std::atomic<int> returned{0};
    // Starts with an empty list in it, so that having no value can only be the result of
    // sources(). startError starts the other way round, because start() returns no value on
    // success and a message on failure.
    std::optional<QList<PulseAudioContext::Device>> sources{QList<PulseAudioContext::Device>{}};
    std::optional<QString> startError;
    std::thread querying([&] {
        sources = pulse.sources();
        ++returned;
    });
    std::thread starting([&] {
        startError = stream.start(std::chrono::minutes(30));
        ++returned;
    });
    // The threads may not have made their calls yet. Either order must end the same way, as calls
    // made after the abandonment fail too.
    pulse.abandonCalls();
    // Only the abandonment can end the calls while the server is held; it is let go should
    // they wait for it (then the test fails).
    const bool ended = waitUntil([&] { return returned == 2; }, 60000);
    if (!ended)
        server.resume();
    // The joins must come before the results are read: sources and startError are plain objects
    // written by the threads.
    querying.join();
    starting.join();
    EXPECT_TRUE(ended) << "the calls waited for the held server";
    EXPECT_FALSE(sources);
    EXPECT_TRUE(startError);
    EXPECT_FALSE(pulse.serverDefaults()) << "a call after the abandonment waited or succeeded";
    server.resume();
}

// Collects what a record stream delivers.
struct Collected
{
    // Guards all the fields below, which the handler writes while a test may be reading them.
    std::mutex mutex;
    std::vector<float> samples;
    PulseRecordStream::Format format;
    int calls = 0;
    struct Block
    {
        std::chrono::steady_clock::time_point start;
        size_t frames = 0;
    };
    std::vector<Block> blocks;
    PulseRecordStream::DataHandler handler()
    {
        // The handler keeps a pointer to this object, so the object must outlive the stream. The
        // tests declare it before the stream for that reason.
        return [this](const float* s, size_t frames, const PulseRecordStream::Format& f,
                      std::chrono::steady_clock::time_point start) {
            std::lock_guard lock(mutex);
            // A frame holds one sample for each channel: 480 frames of 2 channels append 960
            // floats.
            samples.insert(samples.end(), s, s + frames * size_t(f.channels));
            blocks.push_back({start, frames});
            format = f;
            ++calls;
        };
    }
    // Takes the mutex itself, so it must not be called by a thread that already holds it.
    int callCount()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
};

TEST_F(PulseAudioTest, RecordStreamDeliversSpeechInTheSourceFormat)
{
    QTemporaryDir dir;
    const QString speech = makeSpeech(dir.path(), QStringLiteral("s"),
                                      QStringLiteral("Hello, this is a test of the microphone."));
    Collected collected;
    PulseRecordStream stream(*m_pulse, QStringLiteral("mic1"), std::nullopt, QStringLiteral("Test"),
                             collected.handler());
    // No value means success; otherwise start() returns the error text.
    ASSERT_EQ(stream.start(), std::nullopt);
    EXPECT_EQ(stream.connectedSourceName(), QStringLiteral("mic1"));
    // The null sink's own format (the server default).
    EXPECT_EQ(stream.format().sampleRateHz, 44100);
    EXPECT_EQ(stream.format().channels, 2);
    // Played to feed, the speech reaches the stream through feed.monitor and mic1.
    Playback play(speech, QStringLiteral("feed"), m_server->address());
    ASSERT_TRUE(play.waitForEnd());
    // The speech arrives after the server's latency: wait for it, however busy the machine.
    EXPECT_TRUE(waitUntil(
        [&] {
            std::lock_guard lock(collected.mutex);
            return peakWindowRms(collected.samples, 2, 2205) > 0.05;
        },
        30000));
    stream.stop();

    // Read once stop() has returned: from then on the count must not move.
    const int callsAtStop = collected.callCount();
    spinFor(200);
    EXPECT_EQ(collected.callCount(), callsAtStop) << "data arrived after stop()";
    std::lock_guard lock(collected.mutex);
    EXPECT_GT(peakWindowRms(collected.samples, 2, 2205), 0.05);
}

TEST_F(PulseAudioTest, RecordStreamConvertsToTheFormatAsked)
{
    Collected collected;
    // The server's default rate is 44100, so asking for 48000 needs a real conversion. The channel
    // count is 2 either way and shows less.
    PulseRecordStream stream(*m_pulse, QStringLiteral("out1.monitor"), PulseRecordStream::Format{48000, 2},
                             QStringLiteral("Test"), collected.handler());
    ASSERT_EQ(stream.start(), std::nullopt);
    EXPECT_EQ(stream.format().sampleRateHz, 48000);
    EXPECT_TRUE(waitUntil([&] { return collected.callCount() > 5; }));
    stream.stop();
    std::lock_guard lock(collected.mutex);
    // The format handed over with the data must agree with the one the stream reports.
    EXPECT_EQ(collected.format.sampleRateHz, 48000);
    EXPECT_EQ(collected.format.channels, 2);
}

// A source that stops (its output suspended) leaves a gap in the stream's clock as long as it
// gave nothing; the sound on either side of it follows on without a break, none of it is
// placed before the start, and there is no more of it than the time the stream ran.
TEST_F(PulseAudioTest, RecordStreamClockHasAGapWhereTheSourceStopped)
{
    using namespace std::chrono;
    Collected collected;
    PulseRecordStream stream(*m_pulse, QStringLiteral("out1.monitor"), PulseRecordStream::Format{48000, 2},
                             QStringLiteral("Test"), collected.handler());
    const auto beforeStart = steady_clock::now();
    ASSERT_EQ(stream.start(), std::nullopt);
    auto delivered = [&] {
        std::lock_guard lock(collected.mutex);
        return collected.blocks.size();
    };
    // Enough blocks are gathered before the suspension, and again after it, for continuity to be
    // checked on both sides of the gap.
    ASSERT_TRUE(waitUntil([&] { return delivered() >= 10; }));
    m_server->pactl({QStringLiteral("suspend-sink"), QStringLiteral("out1"), QStringLiteral("1")});
    spinFor(600); // the source gives nothing for at least this long
    m_server->pactl({QStringLiteral("suspend-sink"), QStringLiteral("out1"), QStringLiteral("0")});
    // Counting from here makes sure that the blocks waited for next are not the ones from before
    // the suspension.
    const size_t atResume = delivered();
    ASSERT_TRUE(waitUntil([&] { return delivered() >= atResume + 10; }));
    stream.stop();
    const auto afterStop = steady_clock::now();

    std::lock_guard lock(collected.mutex);
    const auto& blocks = collected.blocks;
    ASSERT_FALSE(blocks.empty());
    EXPECT_GE(blocks.front().start, beforeStart);
    std::vector<nanoseconds> jumps; // between one block's end and the next one's start
    for (size_t i = 1; i < blocks.size(); ++i) {
        // A block ends at its start plus its frames over the rate: 480 frames give 480 *
        // 1000000000 / 48000 = 10000000 ns, or 10 ms. The product is too large for 32 bits, hence
        // int64_t.
        const auto end =
            blocks[i - 1].start + nanoseconds(int64_t(blocks[i - 1].frames) * 1000000000 / 48000);
        const auto jump = blocks[i].start - end;
        // The microsecond allowed either way absorbs the rounding of whole nanoseconds: one frame
        // lasts 20833.33 ns but counts as 20833.
        EXPECT_GE(jump, -microseconds(1)) << "block " << i << " overlaps the one before";
        if (jump > microseconds(1))
            jumps.push_back(jump);
    }
    // Must be fatal, as front() on an empty vector is undefined.
    ASSERT_EQ(jumps.size(), 1u) << "the sound is not continuous on either side of one gap";
    // Allows 150 ms less than the 600 ms the source was left suspended.
    EXPECT_GE(jumps.front(), milliseconds(450));
    size_t frames = 0;
    for (const auto& block : blocks)
        frames += block.frames;
    // Catches sound that was added or repeated, such as silence filled in for the gap: 96000
    // frames are 2 seconds and cannot come from a shorter run.
    EXPECT_LE(nanoseconds(int64_t(frames) * 1000000000 / 48000), afterStop - beforeStart);
}

TEST_F(PulseAudioTest, RecordStreamOfAMissingSourceFails)
{
    Collected collected;
    PulseRecordStream stream(*m_pulse, QStringLiteral("no.such.source"), std::nullopt, QStringLiteral("Test"),
                             collected.handler());
    const auto error = stream.start();
    // Fatal because the next line reads the message. The context itself is connected, so the
    // failure comes from the source name alone.
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
}

} // namespace
