#pragma once
// A Meeting value set up in one expression, for tests that need a few fields filled:
//
//     const Meeting meeting = MeetingBuilder().title(u"Sync"_s).date(when).duration(60).build();
//
// Every field left alone keeps the value of a fresh Meeting (which has a fresh id).
#include "Meeting.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>
#include <utility>

namespace corvinta::test {

class MeetingBuilder
{
public:
    MeetingBuilder& title(const QString& title)
    {
        m_meeting.title = title;
        return *this;
    }
    MeetingBuilder& date(const QDateTime& date)
    {
        m_meeting.date = date;
        return *this;
    }
    MeetingBuilder& duration(double seconds)
    {
        m_meeting.duration = seconds;
        return *this;
    }
    MeetingBuilder& summary(std::optional<QString> summary)
    {
        m_meeting.summary = std::move(summary);
        return *this;
    }
    MeetingBuilder& briefSummary(std::optional<QString> brief)
    {
        m_meeting.briefSummary = std::move(brief);
        return *this;
    }
    MeetingBuilder& audioFile(const QString& path)
    {
        m_meeting.audioFileURL = QUrl::fromLocalFile(path);
        return *this;
    }
    // One transcript segment per text, in order. Each lasts `secondsEach` and starts where the
    // one before ended; with 0 every segment is left at 0 to 0, as a fresh segment is.
    MeetingBuilder& transcript(const QStringList& texts, double secondsEach = 0)
    {
        double start = 0;
        for (const QString& text : texts) {
            TranscriptSegment segment;
            segment.text = text;
            segment.startTime = start;
            segment.endTime = start + secondsEach;
            start += secondsEach;
            m_meeting.transcriptSegments.append(segment);
        }
        return *this;
    }

    Meeting build() const { return m_meeting; }

private:
    Meeting m_meeting;
};

} // namespace corvinta::test
