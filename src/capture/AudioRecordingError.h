#pragma once
// Why a recording could not start, or could not go on. errorDescription() is the sentence the
// user reads.
#include <QByteArray>
#include <QString>
#include <exception>

namespace corvinta {

class AudioRecordingError : public std::exception
{
public:
    enum class Kind {
        engineStartFailed,      // the microphone stream failed to start twice; detail: the server's reason
        noInputDevice,          // a microphone capture without microphone access
        noOutputMonitor,        // the sound server has no default output whose sound can be recorded
        soundServerUnavailable, // no sound server answers
        alreadyRecording,       // a recording runs or is starting
        platformError,          // the sound server refused the system-sound stream; detail: its reason
        soundServerLost,        // the sound server went away during a recording and did not come back
    };

    static AudioRecordingError engineStartFailed(const QString& reason);
    static AudioRecordingError noInputDevice();
    static AudioRecordingError noOutputMonitor();
    static AudioRecordingError soundServerUnavailable();
    static AudioRecordingError alreadyRecording();
    static AudioRecordingError platformError(const QString& reason);
    static AudioRecordingError soundServerLost();

    Kind kind() const { return m_kind; }
    QString detail() const { return m_detail; }
    QString errorDescription() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    AudioRecordingError(Kind kind, QString detail);

    Kind m_kind;
    QString m_detail;
    QByteArray m_what;
};

} // namespace corvinta
