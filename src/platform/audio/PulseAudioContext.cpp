/*
 * Turns libpulse's asynchronous requests into blocking calls. A caller takes the main-loop lock,
 * issues a request and sleeps in pa_threaded_mainloop_wait(), which gives up the lock so that the
 * loop thread can run the callback that stores the answer and signals. A signal wakes every
 * waiter, whatever it waits for, so each wait is a loop that tests its own condition again. The
 * context pointer and the flags are shared under that lock, and the functions ending in Locked
 * expect it to be held. Shutdown goes in order: refuse new work, disconnect, let the waiting calls
 * leave, then stop the loop.
 */
#include "PulseAudioContext.h"

#include <algorithm>
#include <pulse/pulseaudio.h>

namespace corvinta {

// libpulse forbids taking this lock on the loop thread, which already holds it while it runs
// callbacks. That is why the callbacks below signal without a Lock.
PulseAudioContext::Lock::Lock(pa_threaded_mainloop* m) : m_m(m)
{
    pa_threaded_mainloop_lock(m_m);
}
PulseAudioContext::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_m);
}

namespace {

// A timer on the main loop that wakes the waits of one call when its time is up.
class Deadline
{
public:
    Deadline(pa_threaded_mainloop* mainloop, pa_context* context, std::chrono::milliseconds timeout)
        : m_mainloop(mainloop)
    {
        // A timer needs a context. Without one the deadline counts as passed, so a wait that
        // depends on it cannot sleep forever.
        if (!context) {
            m_expired = true;
            return;
        }
        // The time is absolute on libpulse's monotonic clock, in microseconds: 5000 ms becomes now
        // + 5,000,000. A negative timeout is raised to 0 first, because pa_usec_t is unsigned and
        // would turn it into a huge delay.
        m_event = pa_context_rttime_new(
            context, pa_rtclock_now() + pa_usec_t(std::max<int64_t>(0, timeout.count())) * PA_USEC_PER_MSEC,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
                auto* d = static_cast<Deadline*>(data);
                d->m_expired = true;
                pa_threaded_mainloop_signal(d->m_mainloop, 0);
            },
            this);
    }
    ~Deadline()
    {
        // A time event stays allocated after it has fired, so it is freed in both cases. Freeing
        // it under the lock also ensures that the callback cannot reach this stack object once it
        // is gone.
        if (m_event)
            pa_threaded_mainloop_get_api(m_mainloop)->time_free(m_event);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;
    bool expired() const { return m_expired; }

private:
    pa_threaded_mainloop* m_mainloop;
    pa_time_event* m_event = nullptr;
    bool m_expired = false;
};

// Waits, with the lock held, until the operation has ended (done, or cancelled by a lost
// connection), at most `timeout` and until `abandoned`: a server that does not answer cancels
// it. The operation's callback signals the main loop.
bool waitForOperation(pa_threaded_mainloop* m, pa_context* c, pa_operation* op,
                      std::chrono::milliseconds timeout, const bool& abandoned)
{
    // libpulse returns no operation when it could not issue the request.
    if (!op)
        return false;
    Deadline deadline(m, c, timeout);
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING && !deadline.expired() && !abandoned)
        pa_threaded_mainloop_wait(m);
    // Cancelling guarantees that the callback will not run later. This matters because its data
    // pointer refers to a request struct on the caller's stack.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op);
    // Read before the unref, which may free the operation. An answer that came in just as the time
    // ran out still counts as done.
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

// Lives on the stack of the waiting query; the list callback fills it on the loop thread, one
// device per call.
struct ListRequest
{
    pa_threaded_mainloop* mainloop;
    QList<PulseAudioContext::Device> devices;
    bool failed = false;
};

QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

PulseAudioContext::PulseAudioContext(QString serverAddress, QString clientName,
                                     std::chrono::milliseconds operationTimeout)
    : m_serverAddress(std::move(serverAddress)), m_clientName(std::move(clientName)),
      m_operationTimeout(operationTimeout)
{
    // The loop runs from here on, without a context, so that every later call has something to
    // lock and wait on.
    m_mainloop = pa_threaded_mainloop_new();
    pa_threaded_mainloop_set_name(m_mainloop, "corv.pulse");
    pa_threaded_mainloop_start(m_mainloop);
}

PulseAudioContext::~PulseAudioContext()
{
    {
        Lock lock(m_mainloop);
        // Set before the first wait releases the lock: a call that gets in meanwhile then finds
        // readyLocked() false and leaves.
        m_closing = true;
        m_eventHandler = nullptr;
        disconnectLocked();
        // The wait gives up the lock so that the remaining calls can finish; each ~Call() signals,
        // and the count is tested again.
        while (m_activeCalls > 0)
            pa_threaded_mainloop_wait(m_mainloop);
    }
    // Must run without the lock, hence the inner scope above: the loop thread needs the lock to
    // finish, and stopping waits for that thread.
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

void PulseAudioContext::disconnectLocked()
{
    if (!m_context)
        return;
    // The callbacks go first because pa_context_disconnect() itself moves the context to
    // TERMINATED, which would report ConnectionLost for a disconnect made on purpose.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    // Calls waiting on the old connection re-check what they hold.
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

void PulseAudioContext::onContextState(pa_context* c, void* self)
{
    auto* me = static_cast<PulseAudioContext*>(self);
    const pa_context_state_t state = pa_context_get_state(c);
    // This also fires when an attempt fails before it was ever ready. The dead context is kept
    // here; the next attemptLocked() releases it.
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED) {
        if (me->m_eventHandler)
            me->m_eventHandler(Event::ConnectionLost);
    }
    pa_threaded_mainloop_signal(me->m_mainloop, 0);
}

void PulseAudioContext::onSubscription(pa_context*, int type, uint32_t, void* self)
{
    auto* me = static_cast<PulseAudioContext*>(self);
    if (!me->m_eventHandler)
        return;
    // The type also carries new, change or remove bits, which the mask strips: a removed source is
    // 0x21, and 0x21 & 0x0F leaves 0x01, the source facility.
    switch (type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        me->m_eventHandler(Event::SourcesChanged);
        break;
    case PA_SUBSCRIPTION_EVENT_SINK:
        me->m_eventHandler(Event::SinksChanged);
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        me->m_eventHandler(Event::ServerChanged);
        break;
    default:
        break;
    }
}

// Called both after a connection and after a handler is set, so whichever comes second subscribes.
void PulseAudioContext::subscribeLocked()
{
    if (!m_context || pa_context_get_state(m_context) != PA_CONTEXT_READY)
        return;
    pa_context_set_subscribe_callback(
        m_context,
        [](pa_context* c, pa_subscription_event_type_t t, uint32_t i, void* self) {
            onSubscription(c, int(t), i, self);
        },
        this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                             PA_SUBSCRIPTION_MASK_SERVER);
    // Nobody waits for this operation; the unref only gives up our reference to it.
    if (pa_operation* op = pa_context_subscribe(m_context, mask, nullptr, nullptr))
        pa_operation_unref(op);
}

// The counter is a plain int, so a Call is made with the lock held and declared after the Lock,
// which makes it end before the unlock.
PulseAudioContext::Call::Call(PulseAudioContext& owner) : m_owner(owner)
{
    ++m_owner.m_activeCalls;
}

PulseAudioContext::Call::~Call()
{
    --m_owner.m_activeCalls;
    pa_threaded_mainloop_signal(m_owner.m_mainloop, 0);
}

bool PulseAudioContext::waitLocked(pa_operation* op)
{
    // m_abandoned goes by reference, so a change made by abandonCalls() during the wait is seen.
    return waitForOperation(m_mainloop, m_context, op, m_operationTimeout, m_abandoned);
}

// Ignores m_abandoned on purpose of its callers: an abandoned connection still counts as ready,
// and it is the wait in a query that then fails.
bool PulseAudioContext::readyLocked() const
{
    return !m_closing && m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

bool PulseAudioContext::connect(std::chrono::milliseconds timeout)
{
    Lock lock(m_mainloop);
    if (readyLocked())
        return true;
    if (m_closing || m_abandoned)
        return false;
    Call call(*this);
    if (m_connecting) {
        // Another thread's attempt is under way: its outcome is ours too.
        const uint64_t attempt = m_attempt;
        Deadline deadline(m_mainloop, m_context, timeout);
        // The number tells attempts apart: a caller that joined attempt 3 may wake only when
        // attempt 4 is running, and it then stops waiting instead of joining that one too.
        while (m_connecting && m_attempt == attempt && !m_closing && !m_abandoned && !deadline.expired())
            pa_threaded_mainloop_wait(m_mainloop);
        return readyLocked();
    }
    // The attempt releases the lock while it waits, so this flag, not the lock, keeps other
    // threads from starting a second one.
    m_connecting = true;
    ++m_attempt;
    const bool connected = attemptLocked(timeout);
    m_connecting = false;
    pa_threaded_mainloop_signal(m_mainloop, 0);
    return connected;
}

bool PulseAudioContext::attemptLocked(std::chrono::milliseconds timeout)
{
    // Releases what is left of a lost connection.
    disconnectLocked();

    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, m_clientName.toUtf8().constData());
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "corvinta");
    pa_context* context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_mainloop),
                                                       m_clientName.toUtf8().constData(), props);
    pa_proplist_free(props);
    if (!context) {
        m_lastError = QStringLiteral("the sound server library could not create a connection");
        return false;
    }
    m_context = context;
    // Set before connecting, so that no state change is missed.
    pa_context_set_state_callback(m_context, &PulseAudioContext::onContextState, this);
    const QByteArray server = m_serverAddress.toUtf8();
    if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN,
                           nullptr) < 0) {
        // The reason is read from the context, so it must be fetched before disconnectLocked()
        // releases it.
        m_lastError = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        disconnectLocked();
        return false;
    }

    Deadline deadline(m_mainloop, m_context, timeout);
    // The wait releases the lock: only the destructor may end this attempt meanwhile, and
    // then the context is no longer ours to read.
    auto state = [&] { return pa_context_get_state(context); };
    // The pointer comparison has to stay first: it short-circuits the state() calls once the
    // context has been released.
    while (m_context == context && state() != PA_CONTEXT_READY && state() != PA_CONTEXT_FAILED &&
           state() != PA_CONTEXT_TERMINATED && !deadline.expired())
        pa_threaded_mainloop_wait(m_mainloop);
    // The destructor and abandonCalls() both get here, since each clears m_context through
    // disconnectLocked().
    if (m_context != context) {
        m_lastError = QStringLiteral("the connection attempt was abandoned");
        return false;
    }
    if (state() != PA_CONTEXT_READY) {
        m_lastError = deadline.expired() ? QStringLiteral("the sound server did not answer")
                                         : QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        disconnectLocked();
        return false;
    }
    m_lastError.clear();
    if (m_eventHandler)
        subscribeLocked();
    return true;
}

void PulseAudioContext::abandonCalls()
{
    Lock lock(m_mainloop);
    m_abandoned = true;
    // The wait in attemptLocked() tests the context and not m_abandoned, so dropping the context
    // is what ends it. An established connection is left alone.
    if (m_connecting)
        disconnectLocked();
    // The waits re-check what they wait for.
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

bool PulseAudioContext::isConnected() const
{
    Lock lock(m_mainloop);
    return readyLocked();
}

QString PulseAudioContext::lastError() const
{
    Lock lock(m_mainloop);
    return m_lastError;
}

std::optional<QList<PulseAudioContext::Device>> PulseAudioContext::sources()
{
    Lock lock(m_mainloop);
    if (!readyLocked())
        return std::nullopt;
    Call call(*this);
    ListRequest request{m_mainloop, {}};
    pa_operation* op = pa_context_get_source_info_list(
        m_context,
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* r = static_cast<ListRequest*>(data);
            // eol is 0 for each device, positive at the end of the list and negative on an error;
            // info is only usable when it is 0. Two sources thus give three calls: 0, 0, 1.
            if (eol != 0) {
                r->failed = eol < 0;
                pa_threaded_mainloop_signal(r->mainloop, 0);
                return;
            }
            Device d;
            d.name = fromUtf8(info->name);
            d.description = fromUtf8(info->description);
            d.index = info->index;
            d.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
            d.sampleRateHz = int(info->sample_spec.rate);
            d.channels = int(info->sample_spec.channels);
            r->devices.append(d);
        },
        &request);
    // Both tests are needed, because an operation that the server answered with an error also ends
    // as done. A server without sources gives an empty list, not none.
    if (!waitLocked(op) || request.failed)
        return std::nullopt;
    return request.devices;
}

std::optional<QList<PulseAudioContext::Device>> PulseAudioContext::sinks()
{
    Lock lock(m_mainloop);
    if (!readyLocked())
        return std::nullopt;
    Call call(*this);
    ListRequest request{m_mainloop, {}};
    pa_operation* op = pa_context_get_sink_info_list(
        m_context,
        [](pa_context*, const pa_sink_info* info, int eol, void* data) {
            auto* r = static_cast<ListRequest*>(data);
            if (eol != 0) {
                r->failed = eol < 0;
                pa_threaded_mainloop_signal(r->mainloop, 0);
                return;
            }
            Device d;
            d.name = fromUtf8(info->name);
            d.description = fromUtf8(info->description);
            d.index = info->index;
            // Matches the name of a Device from sources(), which links an output to the source
            // that records it.
            d.monitorSourceName = fromUtf8(info->monitor_source_name);
            d.sampleRateHz = int(info->sample_spec.rate);
            d.channels = int(info->sample_spec.channels);
            r->devices.append(d);
        },
        &request);
    if (!waitLocked(op) || request.failed)
        return std::nullopt;
    return request.devices;
}

std::optional<PulseAudioContext::ServerDefaults> PulseAudioContext::serverDefaults()
{
    Lock lock(m_mainloop);
    if (!readyLocked())
        return std::nullopt;
    Call call(*this);
    struct Request
    {
        pa_threaded_mainloop* mainloop;
        ServerDefaults defaults;
    } request{m_mainloop, {}};
    // The server information comes in a single call, so there is no end-of-list marker and the
    // callback signals straight away.
    pa_operation* op = pa_context_get_server_info(
        m_context,
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* r = static_cast<Request*>(data);
            if (info) {
                r->defaults.defaultSinkName = fromUtf8(info->default_sink_name);
                r->defaults.defaultSourceName = fromUtf8(info->default_source_name);
            }
            pa_threaded_mainloop_signal(r->mainloop, 0);
        },
        &request);
    if (!waitLocked(op))
        return std::nullopt;
    return request.defaults;
}

// Takes no lock itself, as sources() does. A failed query and a list of monitors only both give
// false.
bool PulseAudioContext::hasInputDevice()
{
    const auto list = sources();
    if (!list)
        return false;
    for (const Device& d : *list)
        if (!d.isMonitor)
            return true;
    return false;
}

void PulseAudioContext::setEventHandler(EventHandler handler)
{
    Lock lock(m_mainloop);
    // Callbacks run with the lock held, so the swap cannot overlap a running handler. With an
    // empty handler the server's events still arrive, and onSubscription() drops them.
    m_eventHandler = std::move(handler);
    if (m_eventHandler)
        subscribeLocked();
}

} // namespace corvinta
