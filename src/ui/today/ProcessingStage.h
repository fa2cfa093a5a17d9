#pragma once
// The processing banner's reading of the busy services: the stage, its detail line, its
// progress fraction and the remaining-time estimate, plus the clock that remembers when the
// current stage began.
//
//   ServiceActivity now = ServiceActivity::of(state);
//   QString eta = remainingTimeEstimate(now.progress(), secondsSinceStageStart);
//
// The estimate counts from the start of the stage as the stage clock saw it, so a banner shown
// in the middle of a stage (the feed opened while a transcription runs) does not take its own
// creation for the stage's start.
#include "AppState.h"
#include "ConnectionSet.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace corvinta {

// What the banner reads of the three services, first match wins: visual walk, summariser,
// transcriber.
struct ServiceActivity
{
    bool visualWalkBusy = false;
    double visualWalkProgress = 0;
    QString visualWalkStatus;
    bool summarizerBusy = false;
    double summarizerProgress = 0;
    QString summarizerStatus;
    bool transcriberBusy = false;
    double transcriberProgress = 0;
    QString transcriberStatus;
    QString segmentCounter; // the summariser's "3 / 8", empty when no segment runs
    int activeJobs = 0;     // the application state's running jobs

    static ServiceActivity of(const AppState& state);

    QString stageLabel() const;
    // `status` is the application state's processing status, the last fallback.
    QString detailText(const QString& status) const;
    // None while nothing is busy, and while the visual walk reports no progress yet.
    std::optional<double> progress() const;
};

// "< 10s", "~42s", "~1m", "~7m 50s" for the remaining seconds.
QString remainingTimeText(double remainingSeconds);
// The estimate for a fraction done after `elapsedSeconds` of the stage; empty at or below 5 %.
QString remainingTimeEstimate(std::optional<double> fraction, double elapsedSeconds);

// Remembers when the current stage began and passes on every change of the services' values.
// Lives as long as the main window (not as long as a banner), so it has seen the stage start.
// Main thread only.
class ProcessingStageClock : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString stageLabel READ stageLabel NOTIFY stageChanged)
    Q_PROPERTY(QDateTime stageStartedAt READ stageStartedAt NOTIFY stageChanged)
public:
    explicit ProcessingStageClock(QObject* parent = nullptr);

    // Tests pass a fixed clock; the default is the system clock.
    void setClock(std::function<QDateTime()> clock);
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }
    // Where the activity is read; setAppState() reads the application state's services.
    // Call refresh() after a change the clock is not told of.
    void setActivitySource(std::function<ServiceActivity()> source);

    AppState* appState() const { return m_appState; }
    void setAppState(AppState* state);
    ServiceActivity activity() const { return m_source ? m_source() : ServiceActivity{}; }
    QString stageLabel() const { return m_stageLabel; }
    QDateTime stageStartedAt() const { return m_stageStartedAt; }

    void refresh();

Q_SIGNALS:
    void appStateChanged();
    void stageChanged();
    // Any value the banner shows may have changed.
    void activityChanged();

private:
    QPointer<AppState> m_appState;
    std::function<QDateTime()> m_clock;
    std::function<ServiceActivity()> m_source;
    ConnectionSet m_appStateLinks;
    QString m_stageLabel;
    QDateTime m_stageStartedAt;
};

// The processing banner's texts, read through the stage clock. Re-estimates the remaining time
// every `etaIntervalMs` (2 s by default) and clears the estimate when the stage changes.
class ProcessingBannerModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(corvinta::ProcessingStageClock* stageClock READ stageClock WRITE setStageClock NOTIFY
                   stageClockChanged)
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY textsChanged)
    Q_PROPERTY(int etaIntervalMs READ etaIntervalMs WRITE setEtaIntervalMs NOTIFY etaIntervalMsChanged)
    Q_PROPERTY(QString stageLabel READ stageLabel NOTIFY textsChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY textsChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY textsChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY textsChanged)
    Q_PROPERTY(QString segmentText READ segmentText NOTIFY textsChanged)
    Q_PROPERTY(QString queuedText READ queuedText NOTIFY textsChanged)
    Q_PROPERTY(QString etaString READ etaString NOTIFY etaStringChanged)
public:
    explicit ProcessingBannerModel(QObject* parent = nullptr);

    ProcessingStageClock* stageClock() const { return m_stageClock; }
    void setStageClock(ProcessingStageClock* clock);
    QString status() const { return m_status; }
    void setStatus(const QString& status);
    int etaIntervalMs() const { return m_timer.interval(); }
    void setEtaIntervalMs(int interval);

    QString stageLabel() const { return activity().stageLabel(); }
    QString detailText() const { return activity().detailText(m_status); }
    bool hasProgress() const { return activity().progress().has_value(); }
    double progressValue() const { return activity().progress().value_or(0.0); }
    QString segmentText() const { return activity().segmentCounter; }
    QString queuedText() const;
    QString etaString() const { return m_etaString; }

    // One estimate from the stage's start (as the clock saw it) and the current fraction.
    Q_INVOKABLE void updateEta();

Q_SIGNALS:
    void stageClockChanged();
    void etaIntervalMsChanged();
    void textsChanged();
    void etaStringChanged();

private:
    ServiceActivity activity() const { return m_stageClock ? m_stageClock->activity() : ServiceActivity{}; }
    void setEtaString(const QString& text);

    QPointer<ProcessingStageClock> m_stageClock;
    QList<QMetaObject::Connection> m_clockConnections;
    QString m_status;
    QString m_etaString;
    QTimer m_timer;
};

} // namespace corvinta
