#pragma once
// What the settings screen binds to: the three notification settings and the onboarding flag
// (stored at once when a control changes), and the user's profile, read once when the
// application state is set (so once per opening of the sheet).
//
//   SettingsViewModel { id: model; appState: root.appState }
//   Switch { checked: model.notifyWhenNotesReady; onToggled: model.notifyWhenNotesReady = checked }
//
// Main thread only.
#include "AppState.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class SettingsStore;

class SettingsViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(bool notifyWhenNotesReady READ notifyWhenNotesReady WRITE setNotifyWhenNotesReady NOTIFY
                   settingsChanged)
    Q_PROPERTY(bool silenceDetectionEnabled READ silenceDetectionEnabled WRITE setSilenceDetectionEnabled
                   NOTIFY settingsChanged)
    Q_PROPERTY(int silenceMinutes READ silenceMinutes WRITE setSilenceMinutes NOTIFY settingsChanged)
    // The minutes the reminder really waits for the stored value (SilenceMonitor::effectiveMinutes):
    // what the threshold menu shows.
    Q_PROPERTY(int effectiveSilenceMinutes READ effectiveSilenceMinutes NOTIFY settingsChanged)
    Q_PROPERTY(bool onboardingTourCompleted READ onboardingTourCompleted WRITE setOnboardingTourCompleted
                   NOTIFY settingsChanged)
    // The profile as read at opening; an unreadable file gives the empty profile.
    Q_PROPERTY(QString profileName READ profileName NOTIFY profileChanged)
    Q_PROPERTY(QStringList profileUseCases READ profileUseCases NOTIFY profileChanged)
    // The threshold menu's choices, in minutes.
    Q_PROPERTY(QList<int> silenceMinuteChoices READ silenceMinuteChoices CONSTANT)
public:
    explicit SettingsViewModel(QObject* parent = nullptr);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* state);

    bool notifyWhenNotesReady() const;
    void setNotifyWhenNotesReady(bool on);
    bool silenceDetectionEnabled() const;
    void setSilenceDetectionEnabled(bool on);
    int silenceMinutes() const;
    void setSilenceMinutes(int minutes);
    int effectiveSilenceMinutes() const;
    bool onboardingTourCompleted() const;
    void setOnboardingTourCompleted(bool done);

    QString profileName() const { return m_profileName; }
    QStringList profileUseCases() const { return m_profileUseCases; }
    QList<int> silenceMinuteChoices() const { return {1, 2, 3, 5}; }

    // "Retake Tour": the first-run flow shows again once the sheet has closed.
    Q_INVOKABLE void retakeTour() { setOnboardingTourCompleted(false); }

Q_SIGNALS:
    void appStateChanged();
    void settingsChanged();
    void profileChanged();

private:
    SettingsStore* settings() const;
    QVariant value(QStringView key, const QVariant& fallback) const;
    void store(const QString& key, const QVariant& value);

    QPointer<AppState> m_appState;
    QMetaObject::Connection m_settingsConnection;
    QString m_profileName;
    QStringList m_profileUseCases;
};

} // namespace corvinta
