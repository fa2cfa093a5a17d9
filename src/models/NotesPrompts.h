#pragma once
// What note generation says to the text model: the notes prompt of one transcript segment (with
// the title rule for the first, the heading rule for the others), the executive-summary prompt
// over the notes, and the texts that stand in a document where a segment gave nothing. Every
// prompt goes out as one user turn and an assistant turn prefilled with an empty reasoning
// block. Pure functions, any thread; the texts must stay character for character.
//   const auto messages = NotesPrompts::noThinkMessages(NotesPrompts::notesPrompt(segment, true, 0, 1));
#include "LlamaModel.h"

#include <QList>
#include <QString>

namespace corvinta {

class NotesPrompts
{
public:
    NotesPrompts() = delete;

    // "This is the complete meeting transcript." or "This is segment 2 of 3 …", after the
    // instructions and before the segment.
    static QString notesPrompt(const QString& segment, bool isFirst, int index, int total);
    // The summary instructions and the notes, cut after 12,000 user-perceived characters with a
    // line saying so.
    static QString briefSummaryPrompt(const QString& notes);
    // The write-up of a segment whose notes failed: a heading and the raw transcript.
    static QString failedSegmentText(const QString& segment, int index, int total);
    // What stands for a segment whose notes came out empty.
    static QString noNotesText();
    // What stands between the write-ups of two segments.
    static QString segmentSeparator();
    // The prompt as a user turn and the prefilled assistant turn "<think>\n\n</think>\n\n".
    static QList<corvinta::llm::ChatMessage> noThinkMessages(const QString& prompt);
};

} // namespace corvinta
