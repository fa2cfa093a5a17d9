#pragma once
// Shared pieces of the assistant tests: meetings made in a line, a fixed clock with a
// Monday-first calendar, and a scripted text-model runtime for the cases where the exact
// sequence of generated chunks matters.
#include "MeetingBuilder.h"
#include "ModelRelease.h"
#include "QtPrinters.h"
#include "TextModelRuntime.h"
#include "UserCalendar.h"

#include <Meeting.h>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QTimeZone>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>

namespace corvinta::test {

// Wednesday 16 December 2026, 15:00 in a zone one hour east of UTC; weeks start on Monday.
inline QTimeZone testZone()
{
    return QTimeZone(3600);
}
inline QDateTime fixedNow()
{
    return QDateTime(QDate(2026, 12, 16), QTime(15, 0), testZone());
}
inline UserCalendar fixedCalendar(QDateTime now = fixedNow())
{
    UserCalendar calendar;
    calendar.now = [now] { return now; };
    calendar.firstDayOfWeek = Qt::Monday;
    calendar.timeZone = testZone();
    calendar.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return calendar;
}
// A local wall-clock time in the test zone.
inline QDateTime at(int year, int month, int day, int hour = 12, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), testZone());
}

inline Meeting makeMeeting(const QString& title, const QDateTime& date,
                           std::optional<QString> summary = std::nullopt, const QStringList& segments = {})
{
    return MeetingBuilder()
        .title(title)
        .date(date)
        .duration(1805)
        .summary(std::move(summary))
        .transcript(segments, 5)
        .build();
}

// n words "w0 w1 w2 …" (or the given word repeated).
inline QString words(int n, const QString& word = QString())
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(word.isEmpty() ? QStringLiteral("w%1").arg(i) : word);
    return list.join(u' ');
}

// A model that streams scripted chunks, one generation at a time, and records what it got.
// Destroyed on a worker, it holds the worker until the main thread has handled what was posted
// to it (letTheMainThreadGoFirst()): a job that still held a copy after reporting its end would
// free the model only after its awaiter went on, every time.
class ScriptedModel : public LoadedTextModel
{
public:
    explicit ScriptedModel(QStringList chunks = {QStringLiteral("Hello")}) : m_chunks(std::move(chunks)) {}
    ~ScriptedModel() override
    {
        letTheMainThreadGoFirst();
        ++destroyed();
    }

    GenerationStats generate(const QList<ChatMessage>& messages, const GenerationParameters& params,
                             const std::function<void(const QString&)>& onChunk,
                             std::stop_token stop) override
    {
        QMutexLocker exclusive(&m_exclusive);
        {
            QMutexLocker lock(&m_recordMutex);
            m_received.append(messages);
            m_parameters.append(params);
        }
        if (failWith)
            throw std::runtime_error(*failWith);
        ++running;
        for (const QString& chunk : m_chunks) {
            if (waitForStopAfter && delivered.load() == *waitForStopAfter) {
                // Holds here until the caller stops the generation or the test releases it (a
                // minute without either is a failure the test then sees). `released` may also be
                // set directly: it is looked at every few milliseconds.
                std::unique_lock lock(m_holdMutex);
                holding = true;
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!released.load() && !stop.stop_requested() &&
                       std::chrono::steady_clock::now() < deadline)
                    m_hold.wait_for(lock, stop, std::chrono::milliseconds(2),
                                    [this] { return released.load(); });
                holding = false;
            }
            if (stop.stop_requested())
                break;
            ++delivered;
            onChunk(chunk);
        }
        --running;
        return {};
    }
    // Ends the hold of waitForStopAfter, now or when it comes.
    void release()
    {
        {
            std::lock_guard lock(m_holdMutex);
            released = true;
        }
        m_hold.notify_all();
    }
    void clearCache() override { ++cacheClears; }

    QList<QList<ChatMessage>> received() const
    {
        QMutexLocker lock(&m_recordMutex);
        return m_received;
    }
    QList<GenerationParameters> parameters() const
    {
        QMutexLocker lock(&m_recordMutex);
        return m_parameters;
    }
    // Models destroyed so far, in this test executable.
    static std::atomic<int>& destroyed()
    {
        static std::atomic<int> count{0};
        return count;
    }

    // Chunks delivered (by all its generations) before it waits for a stop or release(); set
    // before the generation runs.
    std::optional<int> waitForStopAfter;
    std::atomic<bool> released{false}; // ends that wait (release() also wakes it at once)
    std::atomic<bool> holding{false};  // waiting there now
    std::optional<std::string> failWith;
    std::atomic<int> cacheClears{0};
    std::atomic<int> running{0};
    std::atomic<int> delivered{0}; // chunks handed to onChunk so far

private:
    QStringList m_chunks;
    QMutex m_exclusive;
    std::mutex m_holdMutex;
    std::condition_variable_any m_hold;
    mutable QMutex m_recordMutex;
    QList<QList<ChatMessage>> m_received;
    QList<GenerationParameters> m_parameters;
};

// Loads after loadDelay, and once released when told to hold (checking the stop every few
// milliseconds unless told to ignore it), reporting progress 0.5 and 1.0 on the main thread.
class ScriptedRuntime : public TextModelRuntime
{
public:
    QCoro::Task<std::shared_ptr<LoadedTextModel>> load(QString modelId, ProgressCallback progress,
                                                       std::stop_token stop) override
    {
        ++loads;
        lastModelId = modelId;
        const auto deadline = std::chrono::steady_clock::now() + loadDelay;
        while (std::chrono::steady_clock::now() < deadline || (holdLoad && !loadReleased)) {
            if (stop.stop_requested())
                sawStop = true;
            if (stop.stop_requested() && honourCancel)
                throw std::runtime_error("cancelled");
            QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(2));
            co_await pause;
        }
        progress(0.5);
        progress(1.0);
        if (failWith)
            throw std::runtime_error(*failWith);
        if (makeModel)
            co_return makeModel();
        if (loadsNothing)
            co_return std::shared_ptr<LoadedTextModel>();
        co_return std::make_shared<ScriptedModel>(chunks);
    }

    QStringList chunks{QStringLiteral("Hello")};
    std::function<std::shared_ptr<LoadedTextModel>()> makeModel;
    std::chrono::milliseconds loadDelay{0};
    bool holdLoad = false; // the load also waits until loadReleased
    bool loadReleased = false;
    bool sawStop = false; // the load saw a stop requested
    bool honourCancel = true;
    bool loadsNothing = false; // returns no model and no error
    std::optional<std::string> failWith;
    std::atomic<int> loads{0};
    QString lastModelId;
};

} // namespace corvinta::test
