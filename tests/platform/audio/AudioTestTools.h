#pragma once
// Helpers of the audio tests: speech from espeak-ng, playback into a sink, a private sound
// server of a test's own, file formats read by ffprobe and simple signal measures.
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <poll.h>
#include <pulse/pulseaudio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace corvinta::test {

// Runs a program to its end; returns its standard output, or a null string when it failed.
inline QString runProgram(const QString& program, const QStringList& args, int timeoutMs = 20000,
                          const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    endWithThisProcess(p);
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " " << args.join(u' ').toStdString()
                      << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A WAV file of espeak-ng speaking `text` (mono, 22050 Hz).
inline QString makeSpeech(const QString& dir, const QString& name, const QString& text)
{
    const QString path = dir + u'/' + name + QStringLiteral(".wav");
    runProgram(QStringLiteral("espeak-ng"),
               {QStringLiteral("-a"), QStringLiteral("180"), QStringLiteral("-w"), path, text});
    return path;
}

// A WAV file of a sine tone (sox), 48 kHz mono, amplitude 0.5.
inline QString makeTone(const QString& dir, const QString& name, double seconds, int frequencyHz)
{
    const QString path = dir + u'/' + name + QStringLiteral(".wav");
    runProgram(QStringLiteral("sox"),
               {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
                QStringLiteral("1"), path, QStringLiteral("synth"), QString::number(seconds),
                QStringLiteral("sine"), QString::number(frequencyHz), QStringLiteral("vol"),
                QStringLiteral("0.5")});
    return path;
}

// Plays a file into a sink in the background (paplay); the server comes from the environment
// unless `server` is given. The server holds `latencyMs` of the sound ahead of the sink: a
// sink that catches up at once on time it owes (after the server was held up) plays from
// there, and plays silence where that runs out.
class Playback
{
public:
    Playback(const QString& file, const QString& sink, const QString& server = {}, int latencyMs = 10)
    {
        QStringList args{QStringLiteral("-d"), sink,
                         QStringLiteral("--latency-msec=") + QString::number(latencyMs)};
        if (!server.isEmpty())
            args << QStringLiteral("-s") << server;
        args << file;
        endWithThisProcess(m_process);
        m_process.start(QStringLiteral("paplay"), args);
        m_process.waitForStarted();
    }
    ~Playback()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    // Keeps the event loop turning while it plays.
    bool waitForEnd(int timeoutMs = 20000)
    {
        return waitUntil([this] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
    }

private:
    QProcess m_process;
};

// A client of a sound server for what a test does to it many times over, where pactl would
// start a process each time (slow on a busy machine): suspending sinks, counting streams.
// Each call blocks for the server's answer.
class PulseControl
{
public:
    explicit PulseControl(const QString& server)
    {
        m_loop = pa_threaded_mainloop_new();
        pa_threaded_mainloop_start(m_loop);
        pa_threaded_mainloop_lock(m_loop);
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_loop), "corvinta-test-control");
        pa_context_set_state_callback(m_context, &PulseControl::signal, m_loop);
        const QByteArray address = server.toUtf8();
        if (pa_context_connect(m_context, address.isEmpty() ? nullptr : address.constData(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0)
            while (PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) &&
                   pa_context_get_state(m_context) != PA_CONTEXT_READY)
                pa_threaded_mainloop_wait(m_loop);
        m_ready = pa_context_get_state(m_context) == PA_CONTEXT_READY;
        pa_threaded_mainloop_unlock(m_loop);
    }
    ~PulseControl()
    {
        pa_threaded_mainloop_lock(m_loop);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_threaded_mainloop_unlock(m_loop);
        pa_threaded_mainloop_stop(m_loop);
        pa_threaded_mainloop_free(m_loop);
    }
    PulseControl(const PulseControl&) = delete;
    PulseControl& operator=(const PulseControl&) = delete;
    bool ready() const { return m_ready; }
    bool suspendSink(const QString& sink, bool suspended)
    {
        pa_threaded_mainloop_lock(m_loop);
        struct Request
        {
            pa_threaded_mainloop* loop;
            bool done = false;
            bool success = false;
        } request{m_loop};
        pa_operation* op = pa_context_suspend_sink_by_name(
            m_context, sink.toUtf8().constData(), suspended,
            [](pa_context*, int success, void* data) {
                auto* r = static_cast<Request*>(data);
                r->done = true;
                r->success = success;
                pa_threaded_mainloop_signal(r->loop, 0);
            },
            &request);
        finish(op, request.done);
        pa_threaded_mainloop_unlock(m_loop);
        return request.success;
    }
    // The sink inputs and the source outputs of all clients.
    int streams()
    {
        pa_threaded_mainloop_lock(m_loop);
        Count inputs{m_loop};
        Count outputs{m_loop};
        finish(pa_context_get_sink_input_info_list(m_context, &Count::add<pa_sink_input_info>, &inputs),
               inputs.done);
        finish(
            pa_context_get_source_output_info_list(m_context, &Count::add<pa_source_output_info>, &outputs),
            outputs.done);
        pa_threaded_mainloop_unlock(m_loop);
        return inputs.count + outputs.count;
    }

private:
    static void signal(pa_context*, void* loop)
    {
        pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
    }
    // With the lock held: waits until the operation's callback has run, or the connection ended.
    void finish(pa_operation* op, const bool& done)
    {
        if (!op)
            return;
        while (!done && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(m_loop);
        pa_operation_unref(op);
    }

    struct Count
    {
        pa_threaded_mainloop* loop;
        bool done = false;
        int count = 0;
        template <typename Info> static void add(pa_context*, const Info*, int eol, void* data)
        {
            auto* c = static_cast<Count*>(data);
            if (eol) {
                c->done = true;
                pa_threaded_mainloop_signal(c->loop, 0);
            } else {
                ++c->count;
            }
        }
    };

    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    bool m_ready = false;
};

// Makes null sinks behave like sound cards while it lives. An idle null sink renders up to
// 2 s ahead of time; its monitor then delivers nothing new, and what starts playing is
// delayed, until the sink's clock has caught up, so a recording from its monitor would start
// late. A card's clock never stops. This plays silence into each sink and keeps a 10 ms
// record stream on each source, and returns once every sink says it is no more than
// `settledLatencyMs` ahead (the server's own figure, which falls as the sink catches up).
// On a server of the test's own (`server` given) the sinks do not catch up in real time: they
// are suspended while the streams connect and resumed once they have, which starts each
// sink's clock at the present. The shared server's sinks are left alone (other tests may be
// playing into them): the test services keep them caught up for the whole run.
class SoundCardClock
{
public:
    SoundCardClock(const QStringList& sinks, const QStringList& sources, const QString& server = {},
                   int settledLatencyMs = 100)
        : m_sinks(sinks), m_server(server)
    {
        std::unique_ptr<PulseControl> control;
        int streamsBefore = 0;
        if (!server.isEmpty()) {
            control = std::make_unique<PulseControl>(server);
            EXPECT_TRUE(control->ready()) << "no connection to " << server.toStdString();
            for (const QString& sink : sinks)
                EXPECT_TRUE(control->suspendSink(sink, true)) << sink.toStdString();
            streamsBefore = control->streams();
        }
        auto start = [&](const QString& program, QStringList args, bool silenceIn) {
            if (!server.isEmpty())
                args << QStringLiteral("-s") << server;
            auto p = std::make_unique<QProcess>();
            p->setStandardOutputFile(QProcess::nullDevice());
            if (silenceIn)
                p->setStandardInputFile(QStringLiteral("/dev/zero"));
            endWithThisProcess(*p);
            p->start(program, args);
            p->waitForStarted();
            m_processes.push_back(std::move(p));
        };
        for (const QString& sink : sinks)
            start(QStringLiteral("pacat"), {QStringLiteral("-d"), sink, QStringLiteral("--latency-msec=10")},
                  true);
        for (const QString& source : sources)
            start(QStringLiteral("parec"),
                  {QStringLiteral("-d"), source, QStringLiteral("--latency-msec=10")}, false);
        if (control) {
            EXPECT_TRUE(waitUntil(
                [&] { return control->streams() >= streamsBefore + int(sinks.size() + sources.size()); },
                30000))
                << "the clock's streams did not connect";
            for (const QString& sink : sinks)
                EXPECT_TRUE(control->suspendSink(sink, false)) << sink.toStdString();
        }
        EXPECT_TRUE(waitUntil([&] { return maxSinkLatencyUs() <= qint64(settledLatencyMs) * 1000; }, 30000))
            << "the sinks did not catch up: " << maxSinkLatencyUs() << " us ahead";
    }
    ~SoundCardClock()
    {
        for (auto& p : m_processes) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    // The largest latency the server reports for the sinks ("Latency: N usec" of pactl), or
    // the largest value when a sink is not listed.
    qint64 maxSinkLatencyUs() const
    {
        QStringList args{QStringLiteral("list"), QStringLiteral("sinks")};
        if (!m_server.isEmpty())
            args = QStringList{QStringLiteral("-s"), m_server} + args;
        QProcess p;
        p.start(QStringLiteral("pactl"), args);
        if (!p.waitForFinished(5000))
            return std::numeric_limits<qint64>::max();
        QString current;
        QMap<QString, qint64> latency;
        for (const QString& raw : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.startsWith(QStringLiteral("Name: ")))
                current = line.mid(6);
            else if (line.startsWith(QStringLiteral("Latency: ")))
                latency[current] = line.mid(9).section(u' ', 0, 0).toLongLong();
        }
        qint64 worst = 0;
        for (const QString& sink : m_sinks)
            worst = std::max(worst, latency.value(sink, std::numeric_limits<qint64>::max()));
        return worst;
    }

private:
    QStringList m_sinks;
    QString m_server;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// A sound server of the test's own, with the modules given, reached at address().
class PrivatePulseServer
{
public:
    explicit PrivatePulseServer(const QStringList& modules) : m_modules(modules)
    {
        m_address = QStringLiteral("unix:") + m_dir.path() + QStringLiteral("/native");
        start();
    }
    ~PrivatePulseServer() { stop(); }
    // Ends the server, as a crash of it or a change of the audio settings does: its clients lose
    // their connection.
    void stop()
    {
        if (m_paused)
            resume();
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
        QFile::remove(m_dir.path() + QStringLiteral("/native"));
    }
    // Starts it again at the same address with the same modules (ready() says whether it answers).
    void start()
    {
        const QString socket = m_dir.path() + QStringLiteral("/native");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.path() + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.path() + QStringLiteral("/state"));
        // No session bus: a server that reaches one takes the name org.PulseAudio1 there, and a
        // second server on the same bus (another test's, side by side) exits at its start.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=") + m_dir.path() + QStringLiteral("/no-session-bus"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/runtime"));
        QDir().mkpath(m_dir.path() + QStringLiteral("/state"));
        QStringList args{QStringLiteral("-n"),
                         QStringLiteral("--daemonize=no"),
                         QStringLiteral("--exit-idle-time=-1"),
                         QStringLiteral("--disallow-exit"),
                         QStringLiteral("--use-pid-file=no"),
                         QStringLiteral("-L"),
                         QStringLiteral("module-native-protocol-unix socket=") + socket};
        for (const QString& m : m_modules)
            args << QStringLiteral("-L") << m;
        m_process.setProcessEnvironment(env);
        endWithThisProcess(m_process);
        m_process.start(QStringLiteral("pulseaudio"), args);
        m_process.waitForStarted();
        m_ready = waitUntil(
            [this] { return QFile::exists(m_dir.path() + QStringLiteral("/native")) && pactlOk(); }, 30000);
    }
    bool ready() const { return m_ready; }
    QString address() const { return m_address; }
    // A stopped server answers nothing (connections wait in its socket's queue) until it
    // continues. pause() returns once every thread of the server has stopped.
    void pause()
    {
        const qint64 pid = m_process.processId();
        ASSERT_GT(pid, 0) << "the server is not running"; // kill(0) would stop this test's whole group
        ::kill(pid_t(pid), SIGSTOP);
        m_paused = true;
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        auto allStopped = [&] {
            for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile stat(tasks + u'/' + task + QStringLiteral("/stat"));
                const QByteArray fields = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
                const qsizetype afterName = fields.lastIndexOf(')');
                if (afterName < 0 || fields.mid(afterName + 2, 1) != "T")
                    return false;
            }
            return true;
        };
        QDeadlineTimer limit(30000);
        while (!allStopped() && !limit.hasExpired())
            QThread::msleep(1);
        EXPECT_TRUE(allStopped()) << "the server did not stop";
    }
    void resume()
    {
        const qint64 pid = m_process.processId();
        ASSERT_GT(pid, 0) << "the server is not running";
        m_paused = false;
        ::kill(pid_t(pid), SIGCONT);
    }
    QString pactl(const QStringList& args) const
    {
        return runProgram(QStringLiteral("pactl"), QStringList{QStringLiteral("-s"), m_address} + args);
    }

private:
    bool pactlOk() const
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), {QStringLiteral("-s"), m_address, QStringLiteral("info")});
        return p.waitForFinished(2000) && p.exitCode() == 0;
    }
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/corv-pulse-XXXXXX")};
    QStringList m_modules;
    QString m_address;
    QProcess m_process;
    bool m_ready = false;
    bool m_paused = false;
};

// A sound server that never answers: a Unix socket that accepts connections and holds them.
class HungSoundServer
{
public:
    HungSoundServer()
    {
        m_path = m_dir.path() + QStringLiteral("/native");
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, QFile::encodeName(m_path).constData(), sizeof addr.sun_path);
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listen, 16), 0);
        EXPECT_EQ(::pipe(m_wake), 0);
        m_thread = std::thread([this] { serve(); });
    }
    ~HungSoundServer()
    {
        [[maybe_unused]] auto n = ::write(m_wake[1], "x", 1);
        m_thread.join();
        for (int fd : m_clients)
            ::close(fd);
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    QString address() const { return QStringLiteral("unix:") + m_path; }
    int connections() const { return m_accepted.load(); }

private:
    void serve()
    {
        for (;;) {
            pollfd fds[] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            if (const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC); client >= 0) {
                m_clients.push_back(client);
                ++m_accepted;
            }
        }
    }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/corv-hung-XXXXXX")};
    QString m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::vector<int> m_clients; // its thread only, then the destructor
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

// What ffprobe says of a file's first audio stream.
struct ProbedFormat
{
    QString codecName;
    int sampleRateHz = 0;
    int channels = 0;
    QString formatName;
};
inline ProbedFormat probe(const QString& path)
{
    const QString out =
        runProgram(QStringLiteral("ffprobe"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                    QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                    QStringLiteral("stream=codec_name,sample_rate,channels:format=format_name"),
                    QStringLiteral("-of"), QStringLiteral("json"), path});
    const QJsonObject root = QJsonDocument::fromJson(out.toUtf8()).object();
    const QJsonObject stream = root.value(u"streams").toArray().first().toObject();
    ProbedFormat f;
    f.codecName = stream.value(u"codec_name").toString();
    f.sampleRateHz = stream.value(u"sample_rate").toString().toInt();
    f.channels = stream.value(u"channels").toInt();
    f.formatName = root.value(u"format").toObject().value(u"format_name").toString();
    return f;
}

// The loudest RMS over windows of `windowFrames` frames of the first channel.
inline double peakWindowRms(const std::vector<float>& interleaved, int channels, int64_t windowFrames)
{
    const int64_t frames = int64_t(interleaved.size()) / channels;
    double best = 0;
    for (int64_t start = 0; start + windowFrames <= frames; start += windowFrames) {
        double sum = 0;
        for (int64_t i = start; i < start + windowFrames; ++i) {
            const double s = interleaved[size_t(i * channels)];
            sum += s * s;
        }
        best = std::max(best, std::sqrt(sum / double(windowFrames)));
    }
    return best;
}

// RMS of the first channel over [fromSeconds, toSeconds).
inline double rmsBetween(const std::vector<float>& interleaved, int channels, int rateHz, double fromSeconds,
                         double toSeconds)
{
    const int64_t frames = int64_t(interleaved.size()) / channels;
    const int64_t a = std::clamp<int64_t>(int64_t(fromSeconds * rateHz), 0, frames);
    const int64_t b = std::clamp<int64_t>(int64_t(toSeconds * rateHz), 0, frames);
    if (b <= a)
        return 0;
    double sum = 0;
    for (int64_t i = a; i < b; ++i) {
        const double s = interleaved[size_t(i * channels)];
        sum += s * s;
    }
    return std::sqrt(sum / double(b - a));
}

// Where a sound stands in a recording: the first channel cut into windows of `windowSeconds`,
// each loud when its RMS reaches `threshold`. The sound runs from the first loud window to the
// end of the last; inside it, `loudSeconds` are loud and `longestQuietSeconds` is the longest
// run of quiet windows (a hole in the sound). All zero when no window is loud.
struct SoundSpan
{
    double startSeconds = 0;
    double endSeconds = 0;
    double loudSeconds = 0;
    double longestQuietSeconds = 0;
    double seconds() const { return endSeconds - startSeconds; }
};
inline SoundSpan measureSound(const std::vector<float>& interleaved, int channels, int rateHz,
                              double threshold, double windowSeconds = 0.01)
{
    const int64_t window = std::max<int64_t>(1, int64_t(windowSeconds * rateHz));
    const int64_t frames = int64_t(interleaved.size()) / channels;
    std::vector<bool> loud;
    for (int64_t start = 0; start + window <= frames; start += window) {
        double sum = 0;
        for (int64_t i = start; i < start + window; ++i) {
            const double s = interleaved[size_t(i * channels)];
            sum += s * s;
        }
        loud.push_back(std::sqrt(sum / double(window)) >= threshold);
    }
    SoundSpan span;
    const auto first = std::find(loud.begin(), loud.end(), true);
    if (first == loud.end())
        return span;
    const auto last = std::find(loud.rbegin(), loud.rend(), true).base();
    const double seconds = double(window) / rateHz;
    span.startSeconds = double(first - loud.begin()) * seconds;
    span.endSeconds = double(last - loud.begin()) * seconds;
    int64_t quiet = 0;
    for (auto it = first; it != last; ++it) {
        if (*it) {
            span.loudSeconds += seconds;
            quiet = 0;
        } else {
            span.longestQuietSeconds = std::max(span.longestQuietSeconds, double(++quiet) * seconds);
        }
    }
    return span;
}

// Spins the event loop for a while (audio keeps arriving meanwhile).
inline void spinFor(int milliseconds)
{
    handleEventsFor(milliseconds);
}

} // namespace corvinta::test
