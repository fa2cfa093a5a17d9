// A recording process killed with SIGKILL leaves working files that decode up to the kill.
#include "AudioFileReader.h"
#include "AudioTestTools.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace corvinta::test;

namespace {

struct KillCase
{
    const char* mode;
    QStringList files; // name prefixes of the files that must survive
};

class KillTest : public ::testing::TestWithParam<KillCase>
{
};

TEST_P(KillTest, WorkingFilesDecodeUpToTheKill)
{
    const KillCase c = GetParam();
    QTemporaryDir data;
    QTemporaryDir media;
    SoundCardClock clock({QStringLiteral("spk"), QStringLiteral("micfeed")},
                         {QStringLiteral("spk.monitor"), QStringLiteral("vmic")});
    const QString tone = makeTone(media.path(), QStringLiteral("tone"), 9.0, 440);
    Playback system(tone, QStringLiteral("spk"));
    Playback mic(tone, QStringLiteral("micfeed"));

    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    helper.setProcessEnvironment(env);
    helper.start(QStringLiteral(CORVINTA_KILL_HELPER), {QString::fromUtf8(c.mode)});
    ASSERT_TRUE(helper.waitForStarted());
    struct Reaper
    { // a failed check leaves no helper behind
        QProcess& p;
        ~Reaper()
        {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(2000);
            }
        }
    } reaper{helper};
    QString output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += QString::fromUtf8(helper.readAllStandardOutput());
            return output.contains(QStringLiteral("RECORDING ")) ||
                   output.contains(QStringLiteral("FAILED "));
        },
        10000))
        << "the helper did not start recording";
    ASSERT_TRUE(output.contains(QStringLiteral("RECORDING "))) << output.toStdString();
    spinFor(5000);
    helper.kill(); // SIGKILL
    helper.waitForFinished(3000);
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);

    const QString dir = data.path() + QStringLiteral("/Corvinta/recordings");
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(names.size(), c.files.size()) << names.join(u' ').toStdString();
    for (const QString& prefix : c.files) {
        const auto it = std::find_if(names.cbegin(), names.cend(),
                                     [&](const QString& n) { return n.startsWith(prefix); });
        ASSERT_NE(it, names.cend()) << prefix.toStdString();
        QString error;
        const auto audio = decodeAudioFile(dir + u'/' + *it, 0, 0, &error);
        ASSERT_TRUE(audio) << it->toStdString() << ": " << error.toStdString();
        // The virtual microphone of the shared test server can deliver its first sound up to
        // 1.5 s late, so a file of a 5 s recording holds at least 3.5 s.
        EXPECT_GE(audio->seconds(), 3.4) << it->toStdString();
        EXPECT_LE(audio->seconds(), 5.5) << it->toStdString();
        EXPECT_GT(peakWindowRms(audio->samples, audio->channels, 4800), 0.1) << it->toStdString();
        EXPECT_EQ(probe(dir + u'/' + *it).codecName, QStringLiteral("pcm_f32le"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, KillTest,
    ::testing::Values(KillCase{"system", {QStringLiteral(".tmp_mic_"), QStringLiteral(".tmp_sys_")}},
                      KillCase{"microphone", {QStringLiteral("meeting_")}}),
    [](const auto& info) { return std::string(info.param.mode); });

} // namespace
