// The sound settings tool: found on the search path in the known order, started with its
// arguments, and absent when none is installed.
#include "SoundSettingsLauncher.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

// An executable script that writes its arguments into `marker`.
void writeTool(const QString& folder, const QString& name, const QString& marker)
{
    // A fatal assertion in this helper returns from the helper only, so the calling test goes on
    // and fails at its own checks.
    const QString path = folder + u'/' + name;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The script's arguments land in the marker file, which shows both that the tool ran and how
    // it was called. The single quotes keep a path with spaces in one piece.
    file.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
    // Closing writes out the buffered text and has to come before the script is run.
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(SoundSettings, NoneInstalledIsNotOffered)
{
    QTemporaryDir empty;
    SoundSettingsLauncher launcher({empty.path()});
    EXPECT_FALSE(launcher.isAvailable());
    EXPECT_FALSE(launcher.open());
}

// Both tools are present and pavucontrol is written first, yet gnome-control-center must be
// chosen: the launcher's own order decides, not the order of creation.
TEST(SoundSettings, FirstKnownToolWinsAndStartsWithItsArguments)
{
    QTemporaryDir bin;
    const QString marker = bin.path() + QStringLiteral("/opened");
    writeTool(bin.path(), QStringLiteral("pavucontrol"), marker);
    writeTool(bin.path(), QStringLiteral("gnome-control-center"), marker);
    SoundSettingsLauncher launcher({bin.path()});
    ASSERT_TRUE(launcher.isAvailable());
    EXPECT_EQ(launcher.command()->program, bin.path() + QStringLiteral("/gnome-control-center"));
    ASSERT_TRUE(launcher.open());
    // The shell creates the marker empty before echo fills it, so existence alone could be seen
    // too early; the wait also asks for content.
    ASSERT_TRUE(
        corvinta::test::waitUntil([&] { return QFile::exists(marker) && QFileInfo(marker).size() > 0; }));
    QFile opened(marker);
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll().trimmed(), QByteArray("sound"));
}

// The lower-ranked tool is used when it is the only one, and it is started without arguments.
TEST(SoundSettings, VolumeControlAlone)
{
    QTemporaryDir bin;
    writeTool(bin.path(), QStringLiteral("pavucontrol"), bin.path() + QStringLiteral("/opened"));
    SoundSettingsLauncher launcher({bin.path()});
    ASSERT_TRUE(launcher.isAvailable());
    EXPECT_EQ(launcher.command()->program, bin.path() + QStringLiteral("/pavucontrol"));
    EXPECT_TRUE(launcher.command()->arguments.isEmpty());
}

} // namespace
