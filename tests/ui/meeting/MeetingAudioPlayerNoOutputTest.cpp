// The document's player where there is no sound output: no sound server at all, a server of
// the test's own that has no output until the test adds one, and one whose only output goes
// during playback. Qt reads the sound server once
// per process, when the first media object is made, so each case runs as a program of its own
// (see CMakeLists.txt) and sets PULSE_SERVER and the media backend before it makes a player.
#include "AudioTestTools.h"
#include "MeetingAudioPlayer.h"
#include "MeetingFixture.h"
#include "TestSupport.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// The meeting document's module and those it imports, for its playback bar.
Q_IMPORT_QML_PLUGIN(Corvinta_StatePlugin)
Q_IMPORT_QML_PLUGIN(Corvinta_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Corvinta_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Corvinta_MeetingPlugin)

using corvinta::MeetingAudioPlayer;
using corvinta::test::waitUntil;

namespace {

// Limits for a loaded machine, not margins: each wait ends as soon as the player reports.
constexpr int kLoadMs = 60000;

class NoSoundOutputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application's media backend (the one that writes into a missing sink).
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        ASSERT_TRUE(dir.isValid());
        recording = dir.filePath(QStringLiteral("recording.wav"));
        // Long enough that playback is still under way when the test looks.
        corvinta::test::writeWav(recording, 60.0);
    }
    // Loads the recording and waits until the backend has read its length.
    void loadRecording(MeetingAudioPlayer& player)
    {
        player.load(QUrl::fromLocalFile(recording));
        ASSERT_TRUE(player.hasAudio());
        ASSERT_TRUE(waitUntil([&] { return player.duration() > 0 || !player.hasAudio(); }, kLoadMs));
        ASSERT_TRUE(player.hasAudio()) << "the recording did not load";
    }
    // Play pressed without an output: nothing starts, and the bar says why.
    static void expectPlayRefused(MeetingAudioPlayer& player)
    {
        EXPECT_FALSE(player.canPlay());
        EXPECT_TRUE(player.playbackProblem().contains(QStringLiteral("No sound output")))
            << player.playbackProblem().toStdString();
        player.togglePlayPause();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.currentTime(), 0.0);
        EXPECT_TRUE(player.hasAudio()) << "the recording stays loaded for when an output appears";
    }
    QTemporaryDir dir;
    QString recording;
};

} // namespace

TEST_F(NoSoundOutputTest, WithoutASoundServerPlayIsRefusedAndSaysWhy)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/corvinta-no-sound-server");
    MeetingAudioPlayer player;
    loadRecording(player);
    expectPlayRefused(player);

    // The meeting document's playback bar says why instead of offering play and a scrubber.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData("import Corvinta.Meeting\nAudioPreviewBar { width: 600 }", QUrl());
    std::unique_ptr<QObject> bar(
        component.createWithInitialProperties({{QStringLiteral("player"), QVariant::fromValue(&player)}}));
    ASSERT_TRUE(bar) << component.errorString().toStdString();
    QObject* problem = bar->findChild<QObject*>(QStringLiteral("playbackProblem"));
    QObject* button = bar->findChild<QObject*>(QStringLiteral("playPauseButton"));
    QObject* scrubber = bar->findChild<QObject*>(QStringLiteral("scrubber"));
    ASSERT_TRUE(problem && button && scrubber);
    EXPECT_TRUE(problem->property("visible").toBool());
    EXPECT_EQ(problem->property("text").toString(), player.playbackProblem());
    EXPECT_FALSE(button->property("enabled").toBool());
    EXPECT_FALSE(scrubber->property("visible").toBool());
    // Pressing again changes nothing either (the backend never got a play).
    QMetaObject::invokeMethod(button, "clicked");
    player.togglePlayPause();
    EXPECT_FALSE(player.isPlaying());
    bar.reset();
    player.stop();
    EXPECT_FALSE(player.hasAudio());
}

TEST_F(NoSoundOutputTest, PlaysOnceAnOutputAppears)
{
    // A server with no sink at all: clients connect, and the output list is empty.
    corvinta::test::PrivatePulseServer server({});
    ASSERT_TRUE(server.ready());
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());

    MeetingAudioPlayer player;
    player.setTickIntervalMs(20);
    player.setOutputCheckIntervalMs(20);
    loadRecording(player);
    expectPlayRefused(player);

    QSignalSpy canPlay(&player, &MeetingAudioPlayer::canPlayChanged);
    const QString module = server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                         QStringLiteral("sink_name=speakers")});
    ASSERT_FALSE(module.trimmed().isEmpty()) << "the test server did not take a sink";
    server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    ASSERT_TRUE(waitUntil([&] { return player.canPlay(); }, kLoadMs))
        << "the new output was not noticed: " << QMediaDevices::audioOutputs().size() << " outputs, default "
        << QMediaDevices::defaultAudioOutput().description().toStdString();
    EXPECT_EQ(canPlay.size(), 1);
    EXPECT_TRUE(player.playbackProblem().isEmpty());

    player.togglePlayPause();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0; }, kLoadMs)) << "playback did not move";
    EXPECT_TRUE(player.isPlaying());

    player.stop();
}

TEST_F(NoSoundOutputTest, PlaybackPausesWhenItsOnlyOutputGoes)
{
    corvinta::test::PrivatePulseServer server({});
    ASSERT_TRUE(server.ready());
    qputenv("PULSE_SERVER", server.address().toLocal8Bit());
    const QString module = server
                               .pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                       QStringLiteral("sink_name=speakers")})
                               .trimmed();
    ASSERT_FALSE(module.isEmpty()) << "the test server did not take a sink";
    server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});

    MeetingAudioPlayer player;
    player.setTickIntervalMs(20);
    player.setOutputCheckIntervalMs(20);
    loadRecording(player);
    ASSERT_TRUE(waitUntil([&] { return player.canPlay(); }, kLoadMs));
    player.togglePlayPause();
    ASSERT_TRUE(player.isPlaying());
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > 0; }, kLoadMs)) << "playback did not move";

    // The speakers go while it plays: it pauses where it was and the bar says why.
    server.pactl({QStringLiteral("unload-module"), module});
    ASSERT_TRUE(waitUntil([&] { return !player.canPlay(); }, kLoadMs))
        << "the lost output was not noticed: " << QMediaDevices::audioOutputs().size() << " outputs";
    EXPECT_FALSE(player.isPlaying());
    EXPECT_GT(player.currentTime(), 0.0);
    EXPECT_TRUE(player.playbackProblem().contains(QStringLiteral("No sound output")));
    EXPECT_TRUE(player.hasAudio());
    player.stop();
}
