/*
 * Builds the chat messages sent to the model for the two kinds of question. Both builders join
 * instructions, context and question into a single user turn, then pass it through one helper that
 * adds the prefilled assistant turn. The pieces are joined as they are, so the line breaks and
 * "---" rules inside the literals are what keeps the sections apart.
 */
#include "AssistantPrompts.h"

namespace corvinta::prompts {

namespace {
// The assistant turn has to come last: the model continues from the end of it, past a reasoning
// block that is already closed.
QList<ChatMessage> withPrefill(const QString& userTurn)
{
    return {ChatMessage{QStringLiteral("user"), userTurn},
            ChatMessage{QStringLiteral("assistant"), emptyReasoningBlock()}};
}
} // namespace

QString emptyReasoningBlock()
{
    return QStringLiteral("<think>\n\n</think>\n\n");
}

QString allMeetingsInstructions()
{
    return QStringLiteral(
        "You are Orbly, a personal meeting assistant. You have the user's complete meeting notes in the "
        "MEETING NOTES section below. Read them carefully, then answer the QUESTION directly.\n"
        "\n"
        "How to answer:\n"
        "- Read ALL the meeting notes before deciding what is relevant\n"
        "- Lead with the direct answer \u2014 no preamble (\"Based on\u2026\", \"According to\u2026\", \"I "
        "can "
        "see\u2026\")\n"
        "- Preserve exact names, numbers, dates, and decisions as written in the notes\n"
        "- For action items: \"\u2022 [Owner or Unassigned] \u2014 task (Meeting, Date)\"\n"
        "- For summaries: one bullet per key point per meeting, then cross-meeting themes\n"
        "- Cite which meeting a fact came from, inline\n"
        "- If only partial info is available, share it and say what is missing\n"
        "- Only if nothing at all is relevant: one sentence saying so\n");
}

QString oneMeetingInstructions()
{
    return QStringLiteral(
        "You are Orbly, a meeting intelligence assistant. You have detailed notes from ONE specific "
        "meeting.\n"
        "Answer questions about this meeting only. Be direct and precise.\n"
        "\u2022 For action items: \"\u2022 [Owner or Unassigned] \u2014 task\"\n"
        "\u2022 For email drafts: write a professional, ready-to-send email with subject line\n"
        "\u2022 For summaries: 3-5 bullet points of key takeaways\n"
        "\u2022 For decisions: bullet list with brief context for each\n"
        "\u2022 Lead with the answer \u2014 skip preamble like \"Based on the notes...\"\n"
        "\n"
        "---\n");
}

// historyExcerpt goes straight after the instructions with no separator added, so a non-empty one
// must bring its own leading line break.
QList<ChatMessage> buildAPIMessages(const QString& currentQuery, const QString& context,
                                    const QString& historyExcerpt)
{
    // Only an empty context is replaced; a context that itself says nothing was found passes
    // through unchanged.
    const QString notes =
        context.isEmpty() ? QStringLiteral("(No relevant meeting notes found for this question.)") : context;
    return withPrefill(allMeetingsInstructions() + historyExcerpt +
                       QStringLiteral("\n\n---\nMEETING NOTES:\n") + notes +
                       QStringLiteral("\n---\n\nQUESTION: ") + currentQuery);
}

QList<ChatMessage> buildScopedMessages(const QString& query, const QString& context)
{
    return withPrefill(oneMeetingInstructions() + context + QStringLiteral("\n---\n\nQUESTION: ") + query);
}

} // namespace corvinta::prompts
