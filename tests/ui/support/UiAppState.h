#pragma once
// A real application state on a temporary data folder, holding the meetings a screen test
// writes before it starts: what the view models of the screens read.
//
//   UiAppState fixture({meetingAt("Sync", start, 30)});
//   model.setAppState(fixture.state());
#include "AppState.h"
#include "DataPaths.h"
#include "LlamaTextModelRuntime.h"
#include "MeetingStore.h"
#include "NotifKeys.h"
#include "NotificationCenter.h"
#include "ScreenCapture.h"
#include "SettingsStore.h"
#include "WhisperSpeechEngine.h"
#include "X11WindowSource.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace corvinta::test {

class UiAppState
{
public:
    explicit UiAppState(const QList<Meeting>& meetings = {})
    {
        // The recorder keeps its files in the application data folder (the test main points it
        // into a temporary home), so the state uses it too; each fixture starts it empty.
        const QString data = corvinta::appDataDir();
        QDir(data).removeRecursively();
        const QString documents = m_dir.path() + QStringLiteral("/Documents");
        MeetingStore store(data, documents);
        for (const Meeting& meeting : meetings)
            store.saveMeeting(meeting);

        m_settings = std::make_unique<SettingsStore>(m_dir.path() + QStringLiteral("/settings.ini"));
        NotifKeys::registerDefaults(*m_settings);
        m_settings->setValue(QStringLiteral("notif.silenceEnabled"), false);
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:9")); // nothing listens: no download
        AppState::Environment env;
        env.settings = m_settings.get();
        env.dataDirectory = data;
        env.documentsDirectory = documents;
        env.modelPrefsDirectory = data;
        env.buildNumber = QStringLiteral("1");
        env.speechEngine = std::make_shared<corvinta::speech::WhisperSpeechEngine>(nowhere);
        env.assistantRuntime = std::make_shared<corvinta::LlamaTextModelRuntime>(nowhere);
        env.windows = &m_windows;
        env.notifications = &m_notifications;
        env.screenCapture = std::make_shared<ScreenCapture>();
        env.hubHost = nowhere;
        env.notificationsEnabled = false;
        m_state = std::make_unique<AppState>(env);
    }

    AppState* state() const { return m_state.get(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore> m_settings;
    X11WindowSource m_windows;
    NotificationCenter m_notifications;
    std::unique_ptr<AppState> m_state;
};

} // namespace corvinta::test
