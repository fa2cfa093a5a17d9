#pragma once
// One connection to the sound server (PulseAudio, or PipeWire's PulseAudio service) with its
// own libpulse threaded main loop: the device list, the default devices and the server's
// change events.
//
//   PulseAudioContext pulse;                        // the user's default server
//   if (pulse.connect()) for (auto& d : *pulse.sources()) …
//
// Threads and locks:
// - The main loop runs on its own thread ("corv.pulse"). Every libpulse callback, and so the
//   event handler and the data handlers of PulseRecordStream, runs on that thread while it
//   holds the main-loop lock. A handler copies what it needs and returns: it never blocks,
//   never waits for another thread and never calls a blocking member of this class.
// - connect(), sources(), sinks(), serverDefaults() and hasInputDevice() take the main-loop
//   lock and block the calling thread for one round trip to the server (a few milliseconds;
//   up to the connect or the operation time-out when the server does not answer). Call them from any thread
//   except the main-loop thread; on the GUI thread only where a short block is acceptable.
// - One connection attempt at a time: the first connect() that finds no connection owns the
//   attempt; a connect() meanwhile waits for that attempt's outcome (up to its own time-out)
//   and never tears it down. Every waiting call re-checks, after each wait, that the
//   connection it started with is still the current one.
// - setEventHandler() takes the lock; once it returns, the old handler is no longer running
//   and is never called again.
// - abandonCalls() makes every call waiting for the server on another thread return at once,
//   and every later call that would wait fail at once; the connection and its streams stay.
// - The destructor ends the connection, wakes every call still waiting on another thread and
//   returns once they have left (they fail).
// - A lost server ends the connection: the queries then return none, isConnected() is false
//   and the next connect() makes a new connection.
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_operation;

namespace corvinta {

class PulseAudioContext
{
public:
    // A sound server device: a source (something to record from) or a sink (an output).
    struct Device
    {
        QString name;        // the server's unique name, stable across runs ("alsa_input.…")
        QString description; // the name a person reads ("Built-in Audio Analog Stereo")
        uint32_t index = 0;
        bool isMonitor = false;    // a source that records a sink's output
        QString monitorSourceName; // for a sink: the source that records it
        int sampleRateHz = 0;
        int channels = 0;
    };

    struct ServerDefaults
    {
        QString defaultSinkName;   // empty when the server has no default output
        QString defaultSourceName; // empty when it has no default input
    };

    enum class Event {
        SourcesChanged, // a source appeared, went away or changed
        SinksChanged,   // the same for sinks
        ServerChanged,  // the default sink or source changed
        ConnectionLost,
    };
    using EventHandler = std::function<void(Event)>;

    // serverAddress: a libpulse server string ("unix:/run/user/1000/pulse/native"); empty takes
    // the user's default server. Nothing connects until connect(). operationTimeout: how long
    // a query waits for the server's answer before it gives up.
    explicit PulseAudioContext(QString serverAddress = {}, QString clientName = QStringLiteral("Corvinta"),
                               std::chrono::milliseconds operationTimeout = std::chrono::seconds(5));
    ~PulseAudioContext();
    PulseAudioContext(const PulseAudioContext&) = delete;
    PulseAudioContext& operator=(const PulseAudioContext&) = delete;

    // Connects when not connected (no daemon is spawned). True once the connection is ready.
    bool connect(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool isConnected() const;
    // For an owner that is going away and will not wait for a held or hung server: a
    // connection attempt under way ends, every call waiting for the server (connect(), the
    // queries, PulseRecordStream::start()) returns at once and fails, and so does every such
    // call made afterwards. Streams already started keep delivering until they are stopped.
    void abandonCalls();
    // The server's reason for the last failed connection, for log lines.
    QString lastError() const;

    // Sources without monitors are the inputs (microphones); none when not connected.
    std::optional<QList<Device>> sources();
    std::optional<QList<Device>> sinks();
    std::optional<ServerDefaults> serverDefaults();
    // Connected and at least one source that is not a monitor.
    bool hasInputDevice();

    // Called on the main-loop thread with the lock held (see above). Subscribes to the
    // server's source, sink and server events on the next connect (or at once when connected).
    void setEventHandler(EventHandler handler);

private:
    friend class PulseRecordStream;

    class Lock
    { // holds the main-loop lock for its scope
    public:
        explicit Lock(pa_threaded_mainloop* m);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_m;
    };
    // Counts a call that may wait on the main loop, so the destructor can wait for it.
    class Call
    {
    public:
        explicit Call(PulseAudioContext& owner);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        PulseAudioContext& m_owner;
    };
    void disconnectLocked();
    bool readyLocked() const;
    // Waits for an operation's end, at most the operation time-out and never once the calls
    // are abandoned; true when it was done.
    bool waitLocked(pa_operation* op);
    bool abandonedLocked() const { return m_abandoned; }
    bool attemptLocked(std::chrono::milliseconds timeout);
    pa_threaded_mainloop* mainloop() const { return m_mainloop; }
    pa_context* context() const { return m_context; }
    static void onContextState(pa_context* c, void* self);
    static void onSubscription(pa_context* c, int type, uint32_t index, void* self);
    void subscribeLocked();

    QString m_serverAddress;
    QString m_clientName;
    QString m_lastError;
    std::chrono::milliseconds m_operationTimeout;
    pa_threaded_mainloop* m_mainloop = nullptr; // owned; stopped and freed last
    pa_context* m_context = nullptr;            // owned; guarded by the main-loop lock
    EventHandler m_eventHandler;                // guarded by the main-loop lock
    // Guarded by the main-loop lock: a connection attempt is under way (and which one), the
    // calls waiting on the main loop, the calls are abandoned, and the destructor has begun.
    bool m_connecting = false;
    uint64_t m_attempt = 0;
    int m_activeCalls = 0;
    bool m_abandoned = false;
    bool m_closing = false;
};

} // namespace corvinta
