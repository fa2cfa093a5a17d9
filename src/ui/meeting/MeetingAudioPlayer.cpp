#include "MeetingAudioPlayer.h"

#include "AudioFileReader.h"
#include "TimeLabel.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <atomic>

namespace corvinta {

namespace {
std::atomic<int> g_livePlayers{0};

// The output to play into: the default one, or while the sound server has not named a default
// yet (it names one just after the first output appears), the first; null without any output.
QAudioDevice playableOutput()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (!device.isNull())
        return device;
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    return outputs.isEmpty() ? QAudioDevice() : outputs.first();
}

class CountedPlayer : public QMediaPlayer
{
public:
    explicit CountedPlayer(QObject* parent) : QMediaPlayer(parent) { ++g_livePlayers; }
    ~CountedPlayer() override { --g_livePlayers; }
};
} // namespace

MeetingAudioPlayer::MeetingAudioPlayer(QObject* parent) : QObject(parent)
{
    m_tick.setInterval(100);
    connect(&m_tick, &QTimer::timeout, this, &MeetingAudioPlayer::readPosition);
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &MeetingAudioPlayer::followOutputDevices);
    m_canPlay = !playableOutput().isNull();
    // Qt 6.4's sound server backend does not always tell of an output that appears or goes:
    // while there is none, and while playing, the list is also read now and then.
    m_outputCheck.setInterval(2000);
    connect(&m_outputCheck, &QTimer::timeout, this, &MeetingAudioPlayer::followOutputDevices);
    updateOutputCheck();
}

void MeetingAudioPlayer::updateOutputCheck()
{
    const bool wanted = !m_canPlay || m_isPlaying;
    if (wanted && !m_outputCheck.isActive())
        m_outputCheck.start();
    else if (!wanted)
        m_outputCheck.stop();
}

void MeetingAudioPlayer::setOutputCheckIntervalMs(int ms)
{
    if (ms > 0)
        m_outputCheck.setInterval(ms);
}

MeetingAudioPlayer::~MeetingAudioPlayer()
{
    stop();
}

int MeetingAudioPlayer::livePlayerCount()
{
    return g_livePlayers.load();
}

void MeetingAudioPlayer::setTickIntervalMs(int ms)
{
    if (ms <= 0 || ms == m_tick.interval())
        return;
    m_tick.setInterval(ms);
    Q_EMIT tickIntervalMsChanged();
}

void MeetingAudioPlayer::load(const QUrl& url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    // A second load replaces the first player with everything connected to it.
    stop();
    // Only what the decoder reads as one local recording reaches the media backend: a playlist
    // or a manifest under an audio file's name would have it open further files or addresses.
    if (!AudioFileReader::open(path)) {
        Q_EMIT loadFailed();
        return;
    }
    m_source = QUrl::fromLocalFile(path);
    openPlayer();
    setHasAudio(m_player != nullptr);
}

void MeetingAudioPlayer::openPlayer()
{
    releasePlayer();
    auto* player = new CountedPlayer(this);
    auto* output = new QAudioOutput(player);
    player->setAudioOutput(output);
    m_player = player;
    m_output = output;
    m_playerHasPlayed = false;

    connect(player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (ms > 0)
            setDuration(double(ms) / 1000.0);
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            reachedEnd();
        else if (status == QMediaPlayer::InvalidMedia) {
            stop();
            Q_EMIT loadFailed();
        }
    });
    connect(player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
        if (error == QMediaPlayer::NoError)
            return;
        stop();
        Q_EMIT loadFailed();
    });
    player->setSource(m_source);
}

void MeetingAudioPlayer::releasePlayer()
{
    if (!m_player)
        return;
    QMediaPlayer* player = m_player;
    m_player = nullptr;
    m_output = nullptr;
    player->disconnect(this);
    player->stop();
    // Letting go may come from one of the player's own signals: it goes once they returned.
    player->deleteLater();
}

void MeetingAudioPlayer::togglePlayPause()
{
    if (!m_player)
        return;
    if (m_isPlaying) {
        m_player->pause();
        m_tick.stop();
        setCurrentTime(double(m_player->position()) / 1000.0);
        setPlaying(false);
        return;
    }
    // Without an output the media backend would write into an audio sink that does not exist.
    followOutputDevices();
    if (!m_canPlay)
        return;
    if (m_output && !QMediaDevices::audioOutputs().contains(m_output->device()))
        m_output->setDevice(playableOutput());
    if (m_currentTime >= m_duration - 0.1) {
        setCurrentTime(0);
        if (m_playerHasPlayed)
            openPlayer();
        if (!m_player)
            return;
    }
    const qint64 startMs = qRound64(m_currentTime * 1000.0);
    if (m_player->position() != startMs)
        m_player->setPosition(startMs);
    m_player->play();
    m_playerHasPlayed = true;
    m_tick.start();
    setPlaying(true);
}

void MeetingAudioPlayer::seek(double seconds)
{
    if (m_player)
        m_player->setPosition(qRound64(seconds * 1000.0));
    setCurrentTime(seconds);
}

void MeetingAudioPlayer::stop()
{
    m_tick.stop();
    releasePlayer();
    m_source = QUrl();
    setPlaying(false);
    setHasAudio(false);
    setCurrentTime(0);
    setDuration(0);
}

void MeetingAudioPlayer::readPosition()
{
    if (m_player && m_isPlaying)
        setCurrentTime(double(m_player->position()) / 1000.0);
}

void MeetingAudioPlayer::reachedEnd()
{
    // While paused or stopped the report says nothing about the position the user chose (it
    // may be a late one for an earlier pass); either way the reporting player is spent.
    if (m_isPlaying) {
        m_tick.stop();
        setPlaying(false);
        setCurrentTime(0);
    }
    openPlayer();
}

QString MeetingAudioPlayer::playbackProblem() const
{
    if (m_canPlay)
        return {};
    return QStringLiteral("No sound output is available, so the recording can't be played. Connect speakers "
                          "or headphones, or check that the sound server is running.");
}

void MeetingAudioPlayer::followOutputDevices()
{
    const QAudioDevice device = playableOutput();
    // An output made while there was no device keeps the null device: it takes the new one.
    if (m_output && !device.isNull() && !QMediaDevices::audioOutputs().contains(m_output->device()))
        m_output->setDevice(device);
    const bool canPlay = !device.isNull();
    if (canPlay == m_canPlay)
        return;
    m_canPlay = canPlay;
    updateOutputCheck();
    if (!m_canPlay && m_isPlaying && m_player) {
        m_player->pause();
        m_tick.stop();
        setPlaying(false);
    }
    Q_EMIT canPlayChanged();
}

void MeetingAudioPlayer::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    updateOutputCheck();
    Q_EMIT isPlayingChanged();
}

void MeetingAudioPlayer::setCurrentTime(double seconds)
{
    if (m_currentTime == seconds)
        return;
    m_currentTime = seconds;
    Q_EMIT currentTimeChanged();
}

void MeetingAudioPlayer::setDuration(double seconds)
{
    if (m_duration == seconds)
        return;
    m_duration = seconds;
    Q_EMIT durationChanged();
}

void MeetingAudioPlayer::setHasAudio(bool has)
{
    if (m_hasAudio == has)
        return;
    m_hasAudio = has;
    Q_EMIT hasAudioChanged();
}

QString MeetingAudioPlayer::timeText(double seconds) const
{
    return formatTimeLabel(seconds);
}

} // namespace corvinta
