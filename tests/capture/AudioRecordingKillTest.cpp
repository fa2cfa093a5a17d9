// A recording process killed with SIGKILL leaves working files that decode up to the kill.
#include "AudioFileReader.h"
#include "AudioTestTools.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace corvinta;

using namespace corvinta::test;

namespace {

struct KillCase
{
    const char* mode;
    QStringList files; // name prefixes of the files that must survive
};
void PrintTo(const KillCase& c, std::ostream* os)
{
    *os << c.mode;
}

// The last "WRITTEN <system> <microphone>" line of the helper's output.
std::pair<double, double> lastWritten(const QString& output)
{
    const QStringList lines = output.split(u'\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QStringList f = it->split(u' ');
        if (f.size() == 3 && f[0] == QStringLiteral("WRITTEN"))
            return {f[1].toDouble(), f[2].toDouble()};
    }
    return {0.0, 0.0};
}

class KillTest : public ::testing::TestWithParam<KillCase>
{
};

TEST_P(KillTest, WorkingFilesDecodeUpToTheKill)
{
    const KillCase c = GetParam();
    // A server of the test's own, laid out as the test services' one; the helper's recorder
    // takes it as the default server.
    PrivatePulseServer server(
        {QStringLiteral("module-null-sink sink_name=spk"),
         QStringLiteral("module-null-sink sink_name=micfeed"),
         QStringLiteral("module-remap-source source_name=vmic master=micfeed.monitor")});
    ASSERT_TRUE(server.ready());
    server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("spk")});
    server.pactl({QStringLiteral("set-default-source"), QStringLiteral("vmic")});
    QTemporaryDir data;
    QTemporaryDir media;
    SoundCardClock clock({QStringLiteral("spk"), QStringLiteral("micfeed")},
                         {QStringLiteral("spk.monitor"), QStringLiteral("vmic")}, server.address());
    const QString tone = makeTone(media.path(), QStringLiteral("tone"), 9.0, 440);
    Playback system(tone, QStringLiteral("spk"), server.address());
    Playback mic(tone, QStringLiteral("micfeed"), server.address());

    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("PULSE_SERVER"), server.address());
    helper.setProcessEnvironment(env);
    endWithThisProcess(helper);
    helper.start(QStringLiteral(CORVINTA_KILL_HELPER), {QString::fromUtf8(c.mode)});
    ASSERT_TRUE(helper.waitForStarted());
    const ChildReaper reaper(helper);
    QString output;
    ASSERT_TRUE(waitUntil(
        [&] {
            output += QString::fromUtf8(helper.readAllStandardOutput());
            return output.contains(QStringLiteral("RECORDING ")) ||
                   output.contains(QStringLiteral("FAILED "));
        },
        120000)) // a limit for a helper that hangs, not a margin: on a busy machine it starts late
        << "the helper did not start recording";
    ASSERT_TRUE(output.contains(QStringLiteral("RECORDING "))) << output.toStdString();
    // Killed once every file holds 3 s, as the helper reports what its service wrote.
    const bool systemMode = QString::fromUtf8(c.mode) == QStringLiteral("system");
    ASSERT_TRUE(waitUntil(
        [&] {
            output += QString::fromUtf8(helper.readAllStandardOutput());
            const auto [sys, mic] = lastWritten(output);
            return mic >= 3.0 && (!systemMode || sys >= 3.0);
        },
        60000))
        << "the files did not grow: " << output.right(200).toStdString();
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
        // Every write reached the operating system before the helper reported it (the reader
        // may leave out a last packet cut by the kill); what was written after its last report
        // is less than the 9 s the tone plays.
        const auto [sys, mic] = lastWritten(output);
        const double reported = it->startsWith(QStringLiteral(".tmp_sys_")) ? sys : mic;
        EXPECT_GE(audio->seconds(), reported - 0.05) << it->toStdString();
        EXPECT_GE(audio->seconds(), 3.0) << it->toStdString();
        EXPECT_LE(audio->seconds(), 9.0) << it->toStdString();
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
