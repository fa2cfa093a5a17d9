/*
 * Builds each error through a named factory, which fixes its kind and, for two kinds, a reason
 * supplied by the caller. The user's sentence is composed once, during construction, and kept as
 * UTF-8, so what() only hands out a stored pointer and can be noexcept.
 */
#include "AudioRecordingError.h"

namespace corvinta {

// Members initialise in declaration order, and errorDescription() reads m_kind and m_detail, so
// m_what must stay declared after both.
AudioRecordingError::AudioRecordingError(Kind kind, QString detail)
    : m_kind(kind), m_detail(std::move(detail)), m_what(errorDescription().toUtf8())
{
}

AudioRecordingError AudioRecordingError::engineStartFailed(const QString& reason)
{
    return {Kind::engineStartFailed, reason};
}
AudioRecordingError AudioRecordingError::noInputDevice()
{
    return {Kind::noInputDevice, {}};
}
AudioRecordingError AudioRecordingError::noOutputMonitor()
{
    return {Kind::noOutputMonitor, {}};
}
AudioRecordingError AudioRecordingError::soundServerUnavailable()
{
    return {Kind::soundServerUnavailable, {}};
}
AudioRecordingError AudioRecordingError::alreadyRecording()
{
    return {Kind::alreadyRecording, {}};
}
// The reason becomes the whole message, without a prefix, so it must read as a sentence by itself;
// an empty one leaves the user no text.
AudioRecordingError AudioRecordingError::platformError(const QString& reason)
{
    return {Kind::platformError, reason};
}
AudioRecordingError AudioRecordingError::soundServerLost()
{
    return {Kind::soundServerLost, {}};
}

QString AudioRecordingError::errorDescription() const
{
    switch (m_kind) {
    case Kind::engineStartFailed:
        // A reason of "timeout" reads "Audio capture failed to start: timeout".
        return QStringLiteral("Audio capture failed to start: ") + m_detail;
    case Kind::noInputDevice:
        return QStringLiteral("No microphone found. Connect an audio input device and try again.");
    case Kind::noOutputMonitor:
        return QStringLiteral("No sound output found. System audio capture records the sound of the "
                              "default output device; connect or enable one, then try again.");
    case Kind::soundServerUnavailable:
        return QStringLiteral("No sound server is running. System audio capture needs PulseAudio or "
                              "PipeWire; start the sound server, then try again.");
    case Kind::alreadyRecording:
        return QStringLiteral("A recording is already running. Stop it before starting a new one.");
    case Kind::platformError:
        return m_detail;
    case Kind::soundServerLost:
        return QStringLiteral("The sound server stopped during the recording and did not come back, so the "
                              "recording was stopped. What was recorded until then is kept.");
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return m_detail;
}

} // namespace corvinta
