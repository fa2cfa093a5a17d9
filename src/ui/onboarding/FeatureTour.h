#pragma once
// The state of the twelve-step feature tour, for FeatureWalkthroughView: the current step,
// the name typed on step 0 and the use cases chosen on step 1, the rules of the navigation,
// and the profile the personalising step (2) writes.
//
//   FeatureTour { id: tour; appState: root.appState; onDismissRequested: root.dismissRequested() }
//   Button { enabled: tour.nextEnabled; onClicked: tour.advance() }
//
// Steps: 0 name, 1 use cases, 2 personalising (moved on only by its own panel, to 3),
// 3–10 demonstrations, 11 get started. Back from 3 goes to 1. Every ending (past the last
// step, "Skip tour", "Get Started") is dismissRequested(). The tour reads no stored profile:
// it starts with an empty name and no use case, and step 2 replaces the stored profile.
//
// Main thread only.
#include "AppState.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class FeatureTour : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(int idx READ idx NOTIFY idxChanged)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    // In the order of the chips.
    Q_PROPERTY(QStringList selectedCases READ selectedCases NOTIFY selectedCasesChanged)
    Q_PROPERTY(QStringList useCaseOptions READ useCaseOptions CONSTANT)
    Q_PROPERTY(bool nextEnabled READ nextEnabled NOTIFY navigationChanged)
    Q_PROPERTY(bool backEnabled READ backEnabled NOTIFY idxChanged)
    Q_PROPERTY(QString title READ title NOTIFY idxChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY idxChanged)
    // Points.
    Q_PROPERTY(int demoHeight READ demoHeight NOTIFY idxChanged)
    // Which of the eleven dots is long: steps 2 and 3 share the third.
    Q_PROPERTY(int activeDot READ activeDot NOTIFY idxChanged)
    Q_PROPERTY(bool showsNavigation READ showsNavigation NOTIFY idxChanged)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY idxChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY userNameChanged)
public:
    static constexpr int kStepCount = 12;
    static constexpr int kDotCount = 11;

    explicit FeatureTour(QObject* parent = nullptr);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* state);
    int idx() const { return m_idx; }
    QString userName() const { return m_userName; }
    void setUserName(const QString& name);
    QStringList selectedCases() const { return m_selectedCases; }
    static QStringList useCaseOptions();

    bool nextEnabled() const;
    bool backEnabled() const { return m_idx > 0; }
    QString title() const;
    QString subtitle() const;
    int demoHeight() const;
    int activeDot() const { return m_idx <= 2 ? m_idx : m_idx - 1; }
    bool showsNavigation() const { return m_idx != 2; }
    bool showsSkip() const { return m_idx >= 3 && m_idx <= 10; }
    QString greeting() const { return greetingFor(m_userName); }

    // Spaces of any kind and tabs removed from both ends; line breaks stay.
    static QString trimmedName(const QString& name);
    // "You're ready, <trimmed name>." or, for a blank name, "You're all set."
    static QString greetingFor(const QString& name);

    // Forward control: the next step, or the end after the last one.
    Q_INVOKABLE void advance();
    Q_INVOKABLE void back();
    // Return in the name field: nothing for a blank name on step 0, otherwise advance().
    Q_INVOKABLE void submitName();
    Q_INVOKABLE void toggleCase(const QString& label);
    Q_INVOKABLE bool isSelected(const QString& label) const { return m_selectedCases.contains(label); }
    // The personalising panel's continue: step 3, whatever the step.
    Q_INVOKABLE void continueFromPersonalizing() { setIdx(3); }
    // "Skip tour" and "Get Started".
    Q_INVOKABLE void finish() { Q_EMIT dismissRequested(); }
    // Writes the profile file of the application state's data folder with the name as typed
    // and the use cases as given; reports nothing.
    Q_INVOKABLE void saveProfile(const QString& name, const QStringList& useCases) const;
    // Where saveProfile() writes; empty without an application state.
    Q_INVOKABLE QString profilePath() const;

Q_SIGNALS:
    void appStateChanged();
    void idxChanged();
    void userNameChanged();
    void selectedCasesChanged();
    void navigationChanged();
    void dismissRequested();

private:
    void setIdx(int idx);

    QPointer<AppState> m_appState;
    int m_idx = 0;
    QString m_userName;
    QStringList m_selectedCases;
};

} // namespace corvinta
