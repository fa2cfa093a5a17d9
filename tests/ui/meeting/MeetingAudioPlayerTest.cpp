// The document's player on the real media backend (FFmpeg) with a generated 1 s WAV.
#include "MeetingAudioPlayer.h"

#include "LocalHttpServer.h"
#include "MeetingFixture.h"
#include "SharedSoundServer.h"
#include "TestSupport.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using corvinta::MeetingAudioPlayer;

namespace {
// The media backend opens and plays on threads of its own, which a loaded machine may hold up.
constexpr int kMediaTimeoutMs = 20000;

// The players let go of are deleted on the way, as the application's event loop does.
bool waitFor(const std::function<bool()>& condition)
{
    return corvinta::test::waitUntilDeleting(condition, kMediaTimeoutMs);
}

class MeetingAudioPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // It plays into the shared test sound server.
        ASSERT_TRUE(corvinta::test::sharedSoundServerRuns());
        ASSERT_TRUE(dir.isValid());
        wav = dir.filePath(QStringLiteral("one-second.wav"));
        corvinta::test::writeWav(wav, 1.0);
    }
    QTemporaryDir dir;
    QString wav;
};
} // namespace

TEST_F(MeetingAudioPlayerTest, EmptyPlayerChangesOnlyThePosition)
{
    MeetingAudioPlayer player;
    player.togglePlayPause();
    EXPECT_FALSE(player.isPlaying());
    player.seek(12.5);
    EXPECT_EQ(player.currentTime(), 12.5);
    player.load(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.m4a"))));
    EXPECT_FALSE(player.hasAudio());
    player.stop();
    EXPECT_EQ(player.currentTime(), 0.0);
}

TEST_F(MeetingAudioPlayerTest, PlaysToTheEndAndStartsOver)
{
    MeetingAudioPlayer player;
    player.setTickIntervalMs(20);
    QSignalSpy duration(&player, &MeetingAudioPlayer::durationChanged);
    player.load(QUrl::fromLocalFile(wav));
    EXPECT_TRUE(player.hasAudio());
    ASSERT_TRUE(waitFor([&] { return player.duration() > 0; }));
    EXPECT_NEAR(player.duration(), 1.0, 0.05);
    EXPECT_GE(duration.count(), 1);

    QSignalSpy playing(&player, &MeetingAudioPlayer::isPlayingChanged);
    player.togglePlayPause();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(playing.count(), 1);
    ASSERT_TRUE(waitFor([&] { return player.currentTime() > 0; }));
    // The end: not playing, back at 0, still loaded.
    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); }));
    EXPECT_EQ(playing.count(), 2);
    EXPECT_EQ(player.currentTime(), 0.0);
    EXPECT_TRUE(player.hasAudio());

    // Paused inside the file, a seek moves the position at once and playback stays paused.
    player.seek(0.5);
    EXPECT_EQ(player.currentTime(), 0.5);
    EXPECT_FALSE(player.isPlaying());
    // Within 0.1 s of the end, play starts over.
    player.seek(0.95);
    player.togglePlayPause();
    ASSERT_TRUE(waitFor([&] { return player.currentTime() > 0 && player.currentTime() < 0.9; }));
    player.togglePlayPause();
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.hasAudio());
    EXPECT_EQ(player.duration(), 0.0);
}

// After the end the position is the player's own: a seek made then is where play goes on
// from, however late the backend reports the end it reached.
TEST_F(MeetingAudioPlayerTest, AfterTheEndPlayGoesOnFromASeek)
{
    const QString threeSeconds = dir.filePath(QStringLiteral("three-seconds.wav"));
    corvinta::test::writeWav(threeSeconds, 3.0);
    QList<double> positions; // outlives the player, which reports 0 as it goes
    MeetingAudioPlayer player;
    player.setTickIntervalMs(20);
    player.load(QUrl::fromLocalFile(threeSeconds));
    ASSERT_TRUE(waitFor([&] { return player.duration() > 2.9; }));
    player.togglePlayPause();
    ASSERT_TRUE(waitFor([&] { return player.currentTime() > 0; }));
    // A seek while playing, close to the end: the pass ends there.
    player.seek(2.8);
    ASSERT_TRUE(waitFor([&] { return !player.isPlaying(); }));
    EXPECT_EQ(player.currentTime(), 0.0);

    player.seek(1.0);
    QObject::connect(&player, &MeetingAudioPlayer::currentTimeChanged,
                     [&] { positions << player.currentTime(); });
    player.togglePlayPause();
    ASSERT_TRUE(waitFor([&] { return player.currentTime() > 1.0 || !player.isPlaying(); }));
    EXPECT_TRUE(player.isPlaying());
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_GE(*std::min_element(positions.cbegin(), positions.cend()), 1.0);
    // Paused, it stays where it was heard.
    player.togglePlayPause();
    EXPECT_FALSE(player.isPlaying());
    EXPECT_GT(player.currentTime(), 1.0);
    EXPECT_LT(player.currentTime(), 3.0);
}

TEST_F(MeetingAudioPlayerTest, LoadingAgainLeavesOnePlayer)
{
    MeetingAudioPlayer player;
    for (int i = 0; i < 3; ++i)
        player.load(QUrl::fromLocalFile(wav));
    ASSERT_TRUE(waitFor([&] { return MeetingAudioPlayer::livePlayerCount() == 1; }));
    ASSERT_TRUE(waitFor([&] { return player.duration() > 0; }));
    player.stop();
    ASSERT_TRUE(waitFor([&] { return MeetingAudioPlayer::livePlayerCount() == 0; }));
    // Reusable after stop.
    player.load(QUrl::fromLocalFile(wav));
    ASSERT_TRUE(waitFor([&] { return player.duration() > 0; }));
}

TEST_F(MeetingAudioPlayerTest, AnUnplayableFileHidesTheBar)
{
    const QString bad = dir.filePath(QStringLiteral("broken.m4a"));
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, '\x5a'));
    file.close();
    MeetingAudioPlayer player;
    QSignalSpy failed(&player, &MeetingAudioPlayer::loadFailed);
    player.load(QUrl::fromLocalFile(bad));
    ASSERT_TRUE(waitFor([&] { return failed.size() == 1; }));
    EXPECT_FALSE(player.hasAudio());
    ASSERT_TRUE(waitFor([&] { return MeetingAudioPlayer::livePlayerCount() == 0; }));
}

// A playlist under an audio file's name never reaches the media backend, which would follow it:
// one of a local file beside it (that the backend plays) and one of an address on 127.0.0.1,
// where nothing arrives.
TEST_F(MeetingAudioPlayerTest, APlaylistIsNotPlayed)
{
    corvinta::test::LocalHttpServer server;
    const QString local = dir.filePath(QStringLiteral("local-list.m4a"));
    const QString remote = dir.filePath(QStringLiteral("remote-list.m4a"));
    {
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ffconcat version 1.0\nfile one-second.wav\n");
    }
    {
        QFile file(remote);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10,\n"
                                  "%1/notes.ts\n#EXT-X-ENDLIST\n")
                       .arg(server.url().toString())
                       .toUtf8());
    }
    for (const QString& list : {local, remote}) {
        SCOPED_TRACE(list.toStdString());
        MeetingAudioPlayer player;
        QSignalSpy failed(&player, &MeetingAudioPlayer::loadFailed);
        player.load(QUrl::fromLocalFile(list));
        ASSERT_TRUE(waitFor([&] { return failed.size() == 1 || player.duration() > 0; }));
        EXPECT_EQ(failed.size(), 1);
        EXPECT_FALSE(player.hasAudio());
        EXPECT_EQ(MeetingAudioPlayer::livePlayerCount(), 0);
    }
    // A request of the test's own: had the player asked for anything, it would be there first.
    QNetworkAccessManager own;
    std::unique_ptr<QNetworkReply> sentinel(
        own.get(QNetworkRequest(QUrl(server.url().toString() + QStringLiteral("/sentinel")))));
    ASSERT_TRUE(waitFor([&] { return sentinel->isFinished(); }));
    EXPECT_EQ(server.totalRequests(), 1);
}

// The recorder's own formats: CAF with PCM and M4A with AAC, made from the WAV by ffmpeg.
TEST_F(MeetingAudioPlayerTest, PlaysTheRecordersFormats)
{
    for (const char* name : {"recording.caf", "recording.m4a"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                      QStringLiteral("-y"), QStringLiteral("-i"), wav, path});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
        MeetingAudioPlayer player;
        player.load(QUrl::fromLocalFile(path));
        ASSERT_TRUE(player.hasAudio());
        ASSERT_TRUE(waitFor([&] { return player.duration() > 0.9; }));
        player.togglePlayPause();
        ASSERT_TRUE(waitFor([&] { return player.currentTime() > 0; }));
        EXPECT_TRUE(player.hasAudio());
        player.stop();
    }
}
