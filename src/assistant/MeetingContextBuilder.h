#pragma once
// How the assistant picks the meetings a question is about and lays them out for the model:
// a named time span ("last week") gives the newest meetings in it; otherwise keyword scores,
// the retrieval search and the previous answer's citations rank the library. The chosen
// meetings' notes or transcripts are laid out under character budgets, with one citation each.
// Also the full layout of one meeting, the previous exchange of a conversation and the
// suggested questions of an empty chat.
//
//   MeetingContextBuilder builder(UserCalendar::system());
//   AssembledContext c = builder.buildContext(question, meetings, &rag, conversationCopy);
//
// Stateless apart from its calendar: safe from any thread. buildContext() blocks on the
// retrieval search, so call it off the main thread. "Characters" are grapheme clusters.
#include "ChatRecords.h"
#include "UserCalendar.h"

#include <Meeting.h>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace corvinta {

class RAGService;

struct AssembledContext
{
    QString context;
    QList<SourceCitation> citations; // one per meeting in the context, in context order
};

struct DateInterval
{
    QDateTime start; // both ends included
    QDateTime end;
};

using ScoreMap = QHash<QUuid, double>;

class MeetingContextBuilder
{
public:
    static constexpr int kSingleMeetingBudget = 3500;
    static constexpr int kFirstMeetingBudget = 1925;
    static constexpr int kOtherMeetingsBudget = 1575;
    static constexpr int kTranscriptLimit = 2000;
    static constexpr int kMaxTimeSpanMeetings = 5;
    static constexpr int kMaxScoredMeetings = 4;
    static constexpr int kParallelScoringFrom = 64; // meetings

    explicit MeetingContextBuilder(UserCalendar calendar);

    // conversation: a copy of the active conversation, taken on the main thread; the sources
    // of its last assistant message add to the scores of the meetings they cite.
    AssembledContext buildContext(const QString& query, const QList<Meeting>& meetings,
                                  RAGService* ragService, const QList<OrblyMessage>& conversation) const;

    std::optional<DateInterval> detectTemporalInterval(const QString& query) const;
    double keywordScore(const QString& query, const Meeting& meeting) const;
    // scoreMap null: every citation scores 1.0.
    AssembledContext assemble(const QList<Meeting>& chosen, const ScoreMap* scoreMap) const;
    QString buildMeetingContext(const Meeting& meeting) const;
    QStringList suggestedQuestions(const QList<Meeting>& meetings) const;

    static QStringList extractCaptions(const QString& visualWalk);
    // The question and answer before the last message (the question being answered), or empty.
    static QString buildHistoryExcerpt(const QList<OrblyMessage>& conversation);

    const UserCalendar& calendar() const { return m_calendar; }

private:
    struct PreparedQuery;
    double keywordScore(const PreparedQuery& query, const Meeting& meeting, const QDateTime& now) const;

    UserCalendar m_calendar;
};

} // namespace corvinta
