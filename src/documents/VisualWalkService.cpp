/*
 * Builds the visual walk service and holds its small shared helpers: the time limit of a model
 * run, a token count for a prompt, and the setters of the observable fields. The shorter
 * constructors delegate to the last one, which stores the host, limits, runtimes and speed book.
 * Progress steps pass through the same setter as other progress changes, so they signal under the
 * same rule.
 */
#include "VisualWalkService.h"

#include "HubClient.h"
#include "Log.h"

#include <algorithm>

namespace corvinta {

using corvinta::llm::ChatMessage;

namespace {

constexpr double kProgressStep = 0.001;
// stepProgress() stops here; the remaining 0.07 can be reached only by calling setProgress()
// directly.
constexpr double kProgressCap = 0.93;

} // namespace

VisualWalkService::VisualWalkService(QObject* parent)
    : VisualWalkService(HubClient::defaultHost(), Timings{}, 0, {}, parent)
{
}

VisualWalkService::VisualWalkService(QUrl hubHost, Timings timings, int modelThreads,
                                     std::shared_ptr<corvinta::RunSpeedBook> speed, QObject* parent)
    : VisualWalkService(std::move(hubHost), timings, std::make_shared<LocalVisualWalkRuntimes>(modelThreads),
                        std::move(speed), parent)
{
}

// An absent speed book is replaced by a new one, so runLimit() can use m_speed without a check.
// There is no such default for the runtimes.
VisualWalkService::VisualWalkService(QUrl hubHost, Timings timings,
                                     std::shared_ptr<VisualWalkRuntimes> runtimes,
                                     std::shared_ptr<corvinta::RunSpeedBook> speed, QObject* parent)
    : QObject(parent), m_hubHost(std::move(hubHost)), m_timings(timings), m_runtimes(std::move(runtimes)),
      m_speed(speed ? std::move(speed) : std::make_shared<corvinta::RunSpeedBook>())
{
}

VisualWalkService::~VisualWalkService()
{
    // Stop tokens share this state, so a job still holding one sees the request even after the
    // member is destroyed. A stop request cannot be withdrawn.
    m_shutdown.request_stop();
}

double VisualWalkService::runLimit(const QString& model, double floorSeconds, int promptTokens, int maxTokens,
                                   const QString& what)
{
    const corvinta::ScaledLimit limit = m_speed->limit(model, floorSeconds, promptTokens, maxTokens);
    logLine(u"VisualWalkService",
            QStringLiteral("Time limit for ") + what + QStringLiteral(": ") + limit.describe());
    return limit.seconds;
}

int VisualWalkService::promptTokens(const VisualWalkTextRuntime& model, const QList<ChatMessage>& messages)
{
    try {
        return model.promptTokens(messages);
    } catch (const std::exception&) {
        // When the model cannot count, the content lengths are summed instead: messages of 120 and
        // 400 UTF-16 units give 520.
        int characters = 0; // at most one token per character
        for (const ChatMessage& message : messages)
            characters += int(message.content.size());
        return characters;
    }
}

// The member is assigned before the signal, so a slot that reads the property back gets the new
// value.
#define CORVINTA_SETTER(name, member, type, signal)                                                          \
    void VisualWalkService::name(type value)                                                                 \
    {                                                                                                        \
        if (member == value)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        Q_EMIT signal();                                                                                     \
    }
CORVINTA_SETTER(setIsGenerating, m_isGenerating, bool, isGeneratingChanged)
CORVINTA_SETTER(setProgress, m_progress, double, progressChanged)
CORVINTA_SETTER(setStatusMessage, m_statusMessage, const QString&, statusMessageChanged)
CORVINTA_SETTER(setDownloadProgress, m_downloadProgress, double, downloadProgressChanged)
#undef CORVINTA_SETTER

void VisualWalkService::stepProgress()
{
    // From 0.9295 a step lands on 0.93, not 0.9305; at the cap the value is unchanged and no
    // signal fires. A progress above the cap would be pulled back to it.
    setProgress(std::min(m_progress + kProgressStep, kProgressCap));
}

} // namespace corvinta
