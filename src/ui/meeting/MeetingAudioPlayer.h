#pragma once
// Plays one meeting's recording (CAF or M4A) for the meeting document: play and pause, seeking,
// the position ten times a second while playing and the length once it is known.
//
//   MeetingAudioPlayer { id: player }
//   Component.onCompleted: player.load(meeting.audioFileURL)
//   Component.onDestruction: player.stop()
//
// load() of a missing file changes nothing; a file the media backend cannot play, or one the
// decoder does not read as a local recording (a playlist, say, which the backend would follow),
// ends as stop() does, so hasAudio turns false again and no bar is shown. Loading again first stops
// the earlier file, so no player or observer is left behind. Main thread only.
//
// The position is this object's own: seek() sets it, the ticks read it while playing, the end
// puts it back to 0, and play starts from it (from 0 within 0.1 s of the end). A backend player
// that has reported the end of media is never seeked or played again, and starting over on one
// that has played opens the file afresh: Qt 6.4's FFmpeg backend reports the end again after
// seeks of a player that reached it, and such a late report stops a pass play() just began.
//
// Without a sound output device (no sound server, or one with no output) nothing is played:
// canPlay is false, playbackProblem says why and play does nothing (the media backend would
// write into an audio sink that does not exist). It follows the device list (and reads it now
// and then while there is no output), so playing works once an output appears; a playback under
// way pauses when the device list says the last output went.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QAudioOutput;
class QMediaDevices;
class QMediaPlayer;

namespace corvinta {

class MeetingAudioPlayer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(double currentTime READ currentTime NOTIFY currentTimeChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY hasAudioChanged)
    // Whether there is a sound output to play into; when not, playbackProblem is the sentence
    // the playback bar shows in its place (empty while canPlay).
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY canPlayChanged)
    Q_PROPERTY(QString playbackProblem READ playbackProblem NOTIFY canPlayChanged)
    // How often the position is read while playing.
    Q_PROPERTY(int tickIntervalMs READ tickIntervalMs WRITE setTickIntervalMs NOTIFY tickIntervalMsChanged)

public:
    explicit MeetingAudioPlayer(QObject* parent = nullptr);
    ~MeetingAudioPlayer() override;

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    bool hasAudio() const { return m_hasAudio; }
    bool canPlay() const { return m_canPlay; }
    QString playbackProblem() const;
    int tickIntervalMs() const { return m_tick.interval(); }
    void setTickIntervalMs(int ms);
    // How often the output list is read while there is no output (2 s).
    void setOutputCheckIntervalMs(int ms);
    // The players made so far that still exist: one at most, whatever was loaded.
    static int livePlayerCount();

    Q_INVOKABLE void load(const QUrl& url);
    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void seek(double seconds);
    Q_INVOKABLE void stop();
    // "minutes:seconds" of a position or length.
    Q_INVOKABLE QString timeText(double seconds) const;

Q_SIGNALS:
    void isPlayingChanged();
    void currentTimeChanged();
    void durationChanged();
    void hasAudioChanged();
    void tickIntervalMsChanged();
    void canPlayChanged();
    // The loaded file turned out unplayable (and the player was stopped).
    void loadFailed();

private:
    void setPlaying(bool playing);
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void setHasAudio(bool has);
    void readPosition();
    void reachedEnd();
    // Lets go of the backend player (it is deleted once its signals have returned) and opens
    // m_source in a new one; on a file that fails at once, stop() has run when it returns.
    void openPlayer();
    void releasePlayer();
    void followOutputDevices();
    // Reads the output list now and then while there is none or while playing.
    void updateOutputCheck();

    QUrl m_source;
    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_output;
    // play() went to m_player since it was opened.
    bool m_playerHasPlayed = false;
    QMediaDevices* m_devices = nullptr;
    QTimer m_tick;
    QTimer m_outputCheck;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_hasAudio = false;
    bool m_canPlay = false;
};

} // namespace corvinta
