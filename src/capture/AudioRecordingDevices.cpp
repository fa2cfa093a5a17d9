// The recorder's devices: the server's connection, its inputs and outputs, the chosen
// microphone, the default devices' names and the server's device events. Thread rules:
// AudioRecordingDevices.h.
#include "AudioRecordingDevices.h"

#include "AudioRecordingService.h"
#include "AudioRecordingSession.h"
#include "AudioRecordingWorkers.h"
#include "PulseAudioContext.h"
#include "SettingsStore.h"

#include <QTimer>
#include <algorithm>

namespace corvinta {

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

// The sound server's device events refresh the lists and let a recording follow the default output.
void AudioRecordingService::installDeviceListeners()
{
    if (m_deviceListenersInstalled)
        return;
    m_deviceListenersInstalled = true;
    // Runs on the sound server's thread: post to the main thread and return.
    m_pulse->setEventHandler([this](PulseAudioContext::Event event) {
        QMetaObject::invokeMethod(
            this,
            [this, event] {
                if (event == PulseAudioContext::Event::ConnectionLost && !m_reconnectTimer.isActive())
                    m_reconnectTimer.start();
                // Events come in bursts; one refresh serves a burst.
                if (m_deviceRefreshPending)
                    return;
                m_deviceRefreshPending = true;
                QTimer::singleShot(0, this, [this] {
                    m_deviceRefreshPending = false;
                    requestDeviceRefresh(false);
                    // A recording of the computer's sound follows the default output.
                    if (m_session && !m_starting && m_session->mode == CaptureMode::systemAudio &&
                        m_session->sysStreamPresent.load())
                        followDefaultOutput(m_session);
                });
            },
            Qt::QueuedConnection);
    });
}

} // namespace corvinta
