// The recorder's devices: the sound server's inputs and outputs, the chosen microphone, and the
// keep-alive stream that holds a headset's microphone profile open between recordings.
#include "AudioRecordingService.h"
#include "AudioRecordingWorkers.h"
#include "Log.h"
#include "PulseAudioContext.h"
#include "PulseRecordStream.h"
#include "SettingsStore.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QPointer>
#include <algorithm>

namespace corvinta {

namespace {

constexpr int kKeepAliveFragmentMilliseconds = 500;

void log(const QString& text)
{
    corvinta::logLine(u"AudioRecordingService", text);
}

} // namespace

// ---- Keep-alive ---------------------------------------------------------------------------

QCoro::Task<void> AudioRecordingService::startHFPKeepAlive(std::chrono::milliseconds stopAfter)
{
    const std::weak_ptr<int> alive = m_alive;
    m_keepAliveTimer.stop();
    m_keepAliveStream.reset();
    m_keepAliveWanted = true;
    m_keepAliveStopAfter = stopAfter;
    if (m_keepAliveStarting) // the start under way serves this request too
        co_return;
    // Made here, started on the pool: the lookups and the start wait for the server.
    m_keepAliveStarting = std::make_unique<PulseRecordStream>(
        *m_pulse, QString(), std::nullopt, QStringLiteral("Microphone keep-alive"),
        [](const float*, size_t, const PulseRecordStream::Format&, Clock::time_point) {},
        kKeepAliveFragmentMilliseconds);
    PulseRecordStream* raw = m_keepAliveStarting.get();
    QFuture<std::optional<QString>> starting =
        runOffThread([this, raw, chosen = m_selectedMicDeviceID]() -> std::optional<QString> {
            if (!microphoneAuthorized())
                return QStringLiteral("no microphone");
            std::optional<QString> source;
            if (chosen)
                source = sourceForDeviceID(*chosen);
            raw->setSourceName(source.value_or(QString()));
            return raw->start();
        });
    const std::optional<QString> error = co_await starting;
    if (alive.expired())
        co_return;
    std::unique_ptr<PulseRecordStream> stream = std::move(m_keepAliveStarting);
    if (error) {
        if (*error != QStringLiteral("no microphone"))
            log(QStringLiteral("HFP keepalive failed: ") + *error);
        co_return;
    }
    if (!m_keepAliveWanted) // a recording took the microphone meanwhile
        co_return;
    m_keepAliveStream = std::move(stream);
    log(QStringLiteral("HFP keepalive started (auto-stop in ") +
        QString::number(std::chrono::duration_cast<std::chrono::seconds>(m_keepAliveStopAfter).count()) +
        QStringLiteral("s)"));
    m_keepAliveTimer.start(m_keepAliveStopAfter);
}

void AudioRecordingService::stopHFPKeepAliveEngine()
{
    m_keepAliveWanted = false;
    m_keepAliveStream.reset();
}

// ---- Devices ------------------------------------------------------------------------------

bool AudioRecordingService::ensureConnected()
{
    if (m_shuttingDown)
        return m_pulse->isConnected();
    return m_pulse->isConnected() || m_pulse->connect(m_timings.serverConnectTimeout);
}

bool AudioRecordingService::microphoneAuthorized()
{
    return ensureConnected() && m_pulse->hasInputDevice();
}

std::optional<QString> AudioRecordingService::sourceForDeviceID(const QString& uniqueID)
{
    const auto sources = m_pulse->sources();
    if (!sources)
        return std::nullopt;
    for (const auto& source : *sources)
        if (source.name == uniqueID)
            return source.name;
    return std::nullopt;
}

void AudioRecordingService::refreshInputDevices()
{
    requestDeviceRefresh(true);
}

// What the server said of its devices, gathered on the pool.
struct AudioRecordingService::DeviceSnapshot
{
    bool connected = false;
    std::optional<QList<PulseAudioContext::Device>> sources;
    std::optional<QList<PulseAudioContext::Device>> sinks;
    std::optional<PulseAudioContext::ServerDefaults> defaults;
};

AudioRecordingService::DeviceSnapshot AudioRecordingService::queryDevices()
{
    DeviceSnapshot snapshot;
    snapshot.connected = ensureConnected();
    if (!snapshot.connected)
        return snapshot;
    snapshot.sources = m_pulse->sources();
    snapshot.sinks = m_pulse->sinks();
    snapshot.defaults = m_pulse->serverDefaults();
    return snapshot;
}

void AudioRecordingService::requestDeviceRefresh(bool dropMissingChoice)
{
    m_deviceRefreshDrop = m_deviceRefreshDrop || dropMissingChoice;
    if (m_deviceRefreshRunning) {
        m_deviceRefreshAgain = true;
        return;
    }
    m_deviceRefreshRunning = true;
    // A choice made while the server is asked is not judged by the older list.
    const bool drop = std::exchange(m_deviceRefreshDrop, false);
    runOffThread([this, drop, choice = m_selectedMicDeviceID] {
        const DeviceSnapshot snapshot = queryDevices();
        // Dropped by Qt when the service is gone by the time the main thread gets to it.
        QMetaObject::invokeMethod(
            this,
            [this, snapshot, drop, choice] {
                m_deviceRefreshRunning = false;
                applyDevices(snapshot, drop && choice == m_selectedMicDeviceID);
                if (std::exchange(m_deviceRefreshAgain, false))
                    requestDeviceRefresh(false);
            },
            Qt::QueuedConnection);
    });
}

void AudioRecordingService::applyDevices(const DeviceSnapshot& snapshot, bool dropMissingChoice)
{
    if (snapshot.connected)
        m_reconnectTimer.stop();
    else if (!m_reconnectTimer.isActive())
        m_reconnectTimer.start();

    QList<AudioInputDevice> devices;
    if (snapshot.sources)
        for (const auto& source : *snapshot.sources)
            if (!source.isMonitor)
                devices.append({source.name, source.description});
    if (devices != m_availableInputDevices) {
        m_availableInputDevices = devices;
        Q_EMIT availableInputDevicesChanged();
    }
    // Only a list the server gave can tell that the chosen microphone is gone.
    if (dropMissingChoice && snapshot.sources && m_selectedMicDeviceID &&
        std::none_of(devices.cbegin(), devices.cend(),
                     [this](const AudioInputDevice& d) { return d.uniqueID == *m_selectedMicDeviceID; }))
        setSelectedMicDeviceID(std::nullopt);

    QString input;
    QString output;
    if (snapshot.defaults) {
        if (snapshot.sources)
            for (const auto& s : *snapshot.sources)
                if (s.name == snapshot.defaults->defaultSourceName)
                    input = s.description;
        if (snapshot.sinks)
            for (const auto& s : *snapshot.sinks)
                if (s.name == snapshot.defaults->defaultSinkName)
                    output = s.description;
    }
    if (m_currentInputDeviceName != input) {
        m_currentInputDeviceName = input;
        Q_EMIT currentInputDeviceNameChanged();
    }
    if (m_currentOutputDeviceName != output) {
        m_currentOutputDeviceName = output;
        Q_EMIT currentOutputDeviceNameChanged();
    }
}

void AudioRecordingService::setSelectedMicDeviceID(const std::optional<QString>& uniqueID)
{
    const std::optional<QString> value = uniqueID && !uniqueID->isEmpty() ? uniqueID : std::nullopt;
    if (value)
        m_settings.setValue(kSelectedMicSettingsKey, *value);
    else
        m_settings.remove(kSelectedMicSettingsKey);
    if (m_selectedMicDeviceID == value)
        return;
    m_selectedMicDeviceID = value;
    Q_EMIT selectedMicDeviceIDChanged();
}

void AudioRecordingService::setSelectedMicDeviceIDText(const QString& id)
{
    setSelectedMicDeviceID(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
}

QVariantList AudioRecordingService::availableInputDeviceList() const
{
    QVariantList list;
    for (const AudioInputDevice& d : m_availableInputDevices)
        list.append(QVariantMap{{QStringLiteral("uniqueID"), d.uniqueID},
                                {QStringLiteral("localizedName"), d.localizedName}});
    return list;
}

} // namespace corvinta
