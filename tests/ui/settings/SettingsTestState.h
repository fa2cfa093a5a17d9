#pragma once
// A real application state over a temporary data folder for the settings screens' tests: the
// meetings are written as files first (with audio files of given sizes inside the data
// folder), then the state loads them as at start. The update and feedback hosts are
// settings pointing at a local HTTP server; nothing else reaches the network.
//
//   SettingsTestState fixture(server.url());
//   fixture.addMeeting({.title = "Standup", .daysAgo = 1, .durationSeconds = 600, .audioBytes = 2048});
//   AppState& state = fixture.state();   // made on first use
#include "AppEnvironment.h"
#include "AppState.h"
#include "LlamaTextModelRuntime.h"
#include "MeetingBuilder.h"
#include "MeetingStore.h"
#include "ServiceHosts.h"
#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "WhisperSpeechEngine.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace corvinta::test {

struct SampleMeeting
{
    QString title;
    int daysAgo = 0;
    double durationSeconds = 0;
    qint64 audioBytes = -1; // -1: no audio file
    std::optional<QString> summary{};
    QStringList transcript{}; // one segment per entry
    QDateTime date{};         // when valid, the meeting's date instead of daysAgo
};

class SettingsTestState
{
public:
    // transferTimeoutMs: how long the update and feedback requests wait while no data moves
    // (0: the services' own limits).
    explicit SettingsTestState(const QUrl& serviceHost, int transferTimeoutMs = 0)
        : m_settings(m_dir.filePath(QStringLiteral("settings.ini"))), m_transferTimeoutMs(transferTimeoutMs)
    {
        SettingsKeys::registerDefaults(m_settings);
        m_settings.setValue(QString::fromUtf16(SettingsKeys::updateHost), serviceHost.toString());
        m_settings.setValue(QString::fromUtf16(SettingsKeys::feedbackHost), serviceHost.toString());
        QDir().mkpath(dataDirectory());
    }

    QString dataDirectory() const { return m_dir.filePath(QStringLiteral("data")); }
    SettingsStore& settings() { return m_settings; }

    // Writes a meeting file (and its audio file); call before state().
    Meeting addMeeting(const SampleMeeting& sample)
    {
        Meeting meeting =
            test::MeetingBuilder()
                .title(sample.title)
                .date(sample.date.isValid() ? sample.date
                                            : QDateTime::currentDateTimeUtc().addDays(-sample.daysAgo))
                .duration(sample.durationSeconds)
                .summary(sample.summary)
                .transcript(sample.transcript)
                .build();
        if (sample.audioBytes >= 0) {
            const QString folder = dataDirectory() + QStringLiteral("/recordings");
            QDir().mkpath(folder);
            const QString path =
                folder + QStringLiteral("/meeting_") + meeting.idText() + QStringLiteral(".m4a");
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(sample.audioBytes, '\0'));
            meeting.audioFileURL = QUrl::fromLocalFile(path);
        }
        MeetingStore(corvinta::DataFolder(dataDirectory()), m_dir.filePath(QStringLiteral("Documents")))
            .saveMeeting(meeting);
        return meeting;
    }

    void writeProfile(const QByteArray& json)
    {
        QFile file(dataDirectory() + QStringLiteral("/user_profile.json"));
        file.open(QIODevice::WriteOnly);
        file.write(json);
    }

    AppState& state()
    {
        if (!m_state) {
            const QUrl nowhere(QStringLiteral("http://127.0.0.1:9")); // nothing listens: no model download
            AppState::Environment env;
            env.settings = &m_settings;
            env.dataFolder = corvinta::DataFolder(dataDirectory());
            env.documentsDirectory = m_dir.filePath(QStringLiteral("Documents"));
            env.buildNumber = QStringLiteral("7");
            env.soundServerAddress = m_dir.filePath(QStringLiteral("no-sound-server"));
            env.speechEngine = std::make_shared<corvinta::speech::WhisperSpeechEngine>(nowhere);
            env.assistantRuntime = std::make_shared<corvinta::LlamaTextModelRuntime>(nowhere);
            env.hubHost = nowhere;
            env.notificationsEnabled = false;
            env.speakerPauseMs = 0;
            if (m_transferTimeoutMs > 0) {
                env.updateTimings.requestTimeoutMs = m_transferTimeoutMs;
                env.feedbackTimings.transferTimeoutMs = m_transferTimeoutMs;
            }
            m_state = std::make_unique<AppState>(env);
        }
        return *m_state;
    }

    // An audio file to import (a meeting that arrives while a screen is open): a WAV of
    // `sampleBytes` of 16 kHz mono silence.
    QString makeImportFile(const QString& name, qint64 sampleBytes)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QDataStream out(&file);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("RIFF", 4);
        out << quint32(36 + sampleBytes);
        out.writeRawData("WAVEfmt ", 8);
        out << quint32(16) << quint16(1) << quint16(1) << quint32(16000) << quint32(32000) << quint16(2)
            << quint16(16);
        out.writeRawData("data", 4);
        out << quint32(sampleBytes);
        const QByteArray silence(sampleBytes, '\0');
        out.writeRawData(silence.constData(), int(silence.size()));
        return path;
    }

private:
    QTemporaryDir m_dir;
    SettingsStore m_settings;
    int m_transferTimeoutMs = 0;
    std::unique_ptr<AppState> m_state;
};

} // namespace corvinta::test
