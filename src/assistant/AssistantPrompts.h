#pragma once
// The assistant's two prompts. Each is one user turn holding the instructions, the context and
// the question, followed by an assistant turn prefilled with an empty reasoning block so the
// model answers at once. Pure functions.
#include "TextModelRuntime.h"

#include <QList>
#include <QString>

namespace corvinta::prompts {

// "<think>\n\n</think>\n\n"
QString emptyReasoningBlock();

// The instruction texts of the all-meetings and the one-meeting prompt.
QString allMeetingsInstructions();
QString oneMeetingInstructions();

// The all-meetings prompt: instructions, the previous exchange (may be empty), the meeting
// notes (or a line saying there are none) and the question.
QList<ChatMessage> buildAPIMessages(const QString& currentQuery, const QString& context,
                                    const QString& historyExcerpt);

// The one-meeting prompt: instructions, the meeting's full context and the question.
QList<ChatMessage> buildScopedMessages(const QString& query, const QString& context);

} // namespace corvinta::prompts
