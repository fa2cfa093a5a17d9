// The error banner's "Settings": offered only for an audio-capture failure with a sound
// settings tool installed; it starts the tool and clears the message. A refused import's
// sentence under the dock.
#include "RecordingViewModel.h"

#include "AppState.h"
#include "AudioRecordingError.h"
#include "QuickTestApp.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

class SoundSettingsButton : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bin.isValid());
        m_marker = m_bin.path() + QStringLiteral("/opened");
        QFile tool(m_bin.path() + QStringLiteral("/pavucontrol"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(m_marker).toUtf8());
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_state = m_app.makeAppState(0, 0);
        m_model.setAppState(m_state);
    }

    QuickTestApp m_app;
    QTemporaryDir m_bin;
    QTemporaryDir m_empty;
    QString m_marker;
    AppState* m_state = nullptr;
    RecordingViewModel m_model;
};

TEST_F(SoundSettingsButton, AudioCaptureErrorWithAToolOpensIt)
{
    m_model.setSoundSettingsSearchPath({m_bin.path()});
    m_state->setRecordingErrorMessage(AudioRecordingError::noInputDevice().errorDescription());
    ASSERT_TRUE(m_model.isAudioCaptureError());
    ASSERT_TRUE(m_model.showsSoundSettings());
    m_model.openSoundSettings();
    EXPECT_FALSE(m_state->recordingErrorMessage().has_value());
    EXPECT_TRUE(corvinta::test::waitUntil([&] { return QFileInfo::exists(m_marker); }));
}

TEST_F(SoundSettingsButton, HiddenWithoutATool)
{
    m_model.setSoundSettingsSearchPath({m_empty.path()});
    m_state->setRecordingErrorMessage(
        AudioRecordingError::engineStartFailed(QStringLiteral("busy")).errorDescription());
    EXPECT_TRUE(m_model.isAudioCaptureError());
    EXPECT_FALSE(m_model.showsSoundSettings());
    // Nothing to open: the message stays.
    m_model.openSoundSettings();
    EXPECT_TRUE(m_state->recordingErrorMessage().has_value());
}

TEST_F(SoundSettingsButton, HiddenForOtherFailures)
{
    m_model.setSoundSettingsSearchPath({m_bin.path()});
    m_state->setRecordingErrorMessage(AudioRecordingError::soundServerUnavailable().errorDescription());
    EXPECT_FALSE(m_model.showsSoundSettings());
    m_model.openSoundSettings();
    EXPECT_FALSE(QFileInfo::exists(m_marker));
}

// A chosen file that passes the screen's own check but that the import refuses (an empty file)
// says why under the dock, as the screen's own refusal does.
using RecordingImport = SoundSettingsButton;

TEST_F(RecordingImport, ARefusedImportSaysWhyUnderTheDock)
{
    QTemporaryDir chosen;
    const QString path = chosen.path() + QStringLiteral("/Standup.m4a");
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    m_model.importChosen(QUrl::fromLocalFile(path));
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return !m_model.importError().isEmpty(); }));
    EXPECT_EQ(m_model.importError(), QStringLiteral("Couldn't import \u201cStandup.m4a\u201d: it is empty."));
    EXPECT_TRUE(m_state->meetings().isEmpty());
}

} // namespace
