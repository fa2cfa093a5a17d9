/*
 * Turns the state of three background services into the banner's label, detail line, progress and
 * remaining time. ServiceActivity::of() takes a snapshot, and its methods pick one busy service
 * from it by a fixed priority. ProcessingStageClock listens to the services, reads a new snapshot
 * on their signals and restamps the stage start when the label changes. ProcessingBannerModel
 * passes those signals on for its texts and, on its own timer, derives the estimate from the time
 * since that start and the fraction done. Without an activity source the clock hands out an idle
 * snapshot.
 */
#include "ProcessingStage.h"

#include "AppState.h"
#include "SummarizationService.h"
#include "TranscriptionService.h"
#include "VisualWalkService.h"

#include <cmath>

namespace corvinta {

// A service that is null leaves its fields at their defaults (not busy, 0, empty text), so the
// methods that read the snapshot need no null checks.
ServiceActivity ServiceActivity::of(const AppState& state)
{
    ServiceActivity activity;
    if (const VisualWalkService* walk = state.visualWalkService()) {
        activity.visualWalkBusy = walk->isGenerating();
        activity.visualWalkProgress = walk->progress();
        activity.visualWalkStatus = walk->statusMessage();
    }
    if (const SummarizationService* summarizer = state.summarizationService()) {
        activity.summarizerBusy = summarizer->isSummarizing();
        activity.summarizerProgress = summarizer->progress();
        activity.summarizerStatus = summarizer->statusMessage();
    }
    if (const TranscriptionService* transcriber = state.transcriptionService()) {
        activity.transcriberBusy = transcriber->isTranscribing();
        activity.transcriberProgress = transcriber->progress();
        activity.transcriberStatus = transcriber->statusMessage();
    }
    if (const SummarizationService* summarizer = state.summarizationService())
        activity.segmentCounter = summarizer->chunkProgress();
    activity.activeJobs = state.activeProcessingTasks();
    return activity;
}

// The busy flags are tested in the same order here, in detailText() and in progress(), so that
// label, text and fraction describe the same service when several run at once. Change the order in
// all three together.
QString ServiceActivity::stageLabel() const
{
    if (visualWalkBusy)
        return QStringLiteral("Generating Visual Walk");
    if (summarizerBusy)
        return QStringLiteral("Summarizing");
    if (transcriberBusy)
        return QStringLiteral("Transcribing");
    return QStringLiteral("Processing");
}

QString ServiceActivity::detailText(const QString& status) const
{
    if (visualWalkBusy)
        return visualWalkStatus.isEmpty() ? QStringLiteral("Analyzing screenshots\u2026") : visualWalkStatus;
    if (summarizerBusy)
        return summarizerStatus.isEmpty() ? QStringLiteral("Analyzing meeting\u2026") : summarizerStatus;
    if (transcriberBusy)
        return transcriberStatus;
    return status.isEmpty() ? QStringLiteral("Please wait\u2026") : status;
}

std::optional<double> ServiceActivity::progress() const
{
    if (visualWalkBusy)
        return visualWalkProgress > 0 ? std::optional<double>(visualWalkProgress) : std::nullopt;
    // A busy summariser at 0 reports a fraction of 0 rather than none, so hasProgress() is already
    // true then, unlike for the visual walk.
    if (summarizerBusy)
        return summarizerProgress;
    if (transcriberBusy)
        return transcriberProgress;
    return std::nullopt;
}

// Fractions of a second are cut off, not rounded: 59.9 gives "~59s", 470 gives "~7m 50s", and
// 120.6 gives "~2m" because the leftover 0.6 is below one second. The finiteness test has to come
// before the casts, since converting infinity or NaN to qint64 is undefined. Negative values also
// read "< 10s".
QString remainingTimeText(double remaining)
{
    if (!std::isfinite(remaining) || remaining < 10)
        return QStringLiteral("< 10s");
    if (remaining < 60)
        return QStringLiteral("~%1s").arg(qint64(remaining));
    const qint64 minutes = qint64(remaining / 60);
    const qint64 seconds = qint64(std::fmod(remaining, 60.0));
    if (seconds < 1)
        return QStringLiteral("~%1m").arg(minutes);
    return QStringLiteral("~%1m %2s").arg(minutes).arg(seconds);
}

// Assumes the rest runs at the average speed so far: 0.25 done after 30 s makes 30 / 0.25 - 30 =
// 90, shown as "~1m 30s". Writing the test as a negated "greater than" rejects NaN as well as
// small fractions.
QString remainingTimeEstimate(std::optional<double> fraction, double elapsedSeconds)
{
    if (!fraction || !(*fraction > 0.05))
        return {};
    return remainingTimeText(elapsedSeconds / *fraction - elapsedSeconds);
}

// ---- ProcessingStageClock

ProcessingStageClock::ProcessingStageClock(QObject* parent) : QObject(parent) {}

// Does not refresh, so a stage start that is already stamped keeps the time of the previous clock.
// Set the clock before the source if the first stamp is to come from it.
void ProcessingStageClock::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void ProcessingStageClock::setActivitySource(std::function<ServiceActivity()> source)
{
    m_source = std::move(source);
    refresh();
}

void ProcessingStageClock::setAppState(AppState* state)
{
    if (!m_appStateLinks.rebind(m_appState, state))
        return;
    if (state) {
        auto watch = [this](auto* sender, auto signal) {
            if (sender)
                m_appStateLinks << connect(sender, signal, this, &ProcessingStageClock::refresh);
        };
        watch(state, &AppState::activeProcessingTasksChanged);
        if (auto* walk = state->visualWalkService()) {
            watch(walk, &VisualWalkService::isGeneratingChanged);
            watch(walk, &VisualWalkService::progressChanged);
            watch(walk, &VisualWalkService::statusMessageChanged);
        }
        if (auto* summarizer = state->summarizationService()) {
            watch(summarizer, &SummarizationService::isSummarizingChanged);
            watch(summarizer, &SummarizationService::progressChanged);
            watch(summarizer, &SummarizationService::statusMessageChanged);
            watch(summarizer, &SummarizationService::chunkProgressChanged);
        }
        if (auto* transcriber = state->transcriptionService()) {
            watch(transcriber, &TranscriptionService::isTranscribingChanged);
            watch(transcriber, &TranscriptionService::progressChanged);
            watch(transcriber, &TranscriptionService::statusMessageChanged);
        }
        // The source outlives this call, so it holds the state weakly: once the state is destroyed
        // it yields an idle snapshot instead of reading a dangling pointer.
        QPointer<AppState> weak(state);
        m_source = [weak] { return weak ? ServiceActivity::of(*weak) : ServiceActivity{}; };
    } else {
        m_source = {};
    }
    Q_EMIT appStateChanged();
    refresh();
}

// Progress and status changes under the same label leave the start time alone, which is what lets
// the estimate span the whole stage. The invalid start time forces a stamp on the first call,
// whatever the label. stageChanged goes out before activityChanged, so the banner drops the old
// stage's estimate before its texts are announced.
void ProcessingStageClock::refresh()
{
    const QString label = activity().stageLabel();
    if (label != m_stageLabel || !m_stageStartedAt.isValid()) {
        m_stageLabel = label;
        m_stageStartedAt = now();
        Q_EMIT stageChanged();
    }
    Q_EMIT activityChanged();
}

// ---- ProcessingBannerModel

ProcessingBannerModel::ProcessingBannerModel(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(2000);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ProcessingBannerModel::updateEta);
    m_timer.start();
}

void ProcessingBannerModel::setStageClock(ProcessingStageClock* clock)
{
    if (m_stageClock == clock)
        return;
    // The old clock may live on; without this its signals would keep clearing the estimate and
    // announcing texts here.
    for (const auto& connection : m_clockConnections)
        disconnect(connection);
    m_clockConnections.clear();
    m_stageClock = clock;
    if (clock) {
        m_clockConnections.append(
            connect(clock, &ProcessingStageClock::stageChanged, this, [this] { setEtaString({}); }));
        m_clockConnections.append(connect(clock, &ProcessingStageClock::activityChanged, this,
                                          &ProcessingBannerModel::textsChanged));
    }
    Q_EMIT stageClockChanged();
    Q_EMIT textsChanged();
}

void ProcessingBannerModel::setStatus(const QString& status)
{
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT textsChanged();
}

void ProcessingBannerModel::setEtaIntervalMs(int interval)
{
    if (m_timer.interval() == interval)
        return;
    // The timer is already running, so QTimer starts a new countdown with the new interval.
    m_timer.setInterval(interval);
    Q_EMIT etaIntervalMsChanged();
}

QString ProcessingBannerModel::queuedText() const
{
    const int jobs = activity().activeJobs;
    return jobs >= 2 ? QString::number(jobs) + QStringLiteral(" queued") : QString();
}

void ProcessingBannerModel::updateEta()
{
    if (!m_stageClock) {
        setEtaString({});
        return;
    }
    // Milliseconds are divided by a double to keep the fraction of a second. Both times come from
    // the stage clock, so a clock set for tests governs the whole span.
    const double elapsed = m_stageClock->stageStartedAt().msecsTo(m_stageClock->now()) / 1000.0;
    setEtaString(remainingTimeEstimate(activity().progress(), elapsed));
}

void ProcessingBannerModel::setEtaString(const QString& text)
{
    if (m_etaString == text)
        return;
    m_etaString = text;
    Q_EMIT etaStringChanged();
}

} // namespace corvinta
