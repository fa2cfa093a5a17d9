#include "NotesPrompts.h"

#include "TextUtils.h"

namespace corvinta {

namespace {

// clang-format off
const QString kNotesInstructions = QString::fromUtf8(R"TXT(You are a skilled note-taker transcribing a meeting. Your goal is to write clear, well-structured notes that capture every distinct idea — without copying transcript sentences verbatim and without compressing multiple ideas into one.

Think of it this way: a good human note-taker listens to spoken language and writes it down clearly. They rephrase "um, yeah so like the revenue thing, it's uh, it came in at 2.3 million which is like twelve percent under what we forecasted" as "Revenue came in at $2.3M, 12% below forecast." The idea is fully preserved. The raw speech is not copied. Nothing is omitted or merged with other ideas.

Rules:
- Rephrase spoken language into clear, concise written notes.
- Each distinct idea gets its own bullet or sentence — do not merge separate points.
- Keep all specific details: names, numbers, percentages, dates, product names,   technical terms, quoted decisions. These must not be dropped or generalised.
- If speakers are identifiable, attribute key points to them.
- Capture disagreements, open questions, and unresolved issues explicitly.
- Do NOT copy raw transcript sentences into the notes.
- Do NOT invent or infer anything not stated in the transcript.
- Do NOT write meta-commentary ("The speaker then said…", "The meeting covered…").
- Use whatever format fits — bullets, short paragraphs, sub-sections. No fixed template.

)TXT");
// Ends without a line break, as does the heading rule; notesPrompt adds the blank line after
// whichever of the two it picks.
const QString kTitleRule = QString::fromUtf8(R"TXT(Begin with a `# Title` line: a specific 4–8 word title for the whole meeting. Never use generic titles like 'Meeting Notes'.)TXT");
const QString kHeadingRule = QString::fromUtf8(R"TXT(Begin with a `## Heading` line naming the main topic of this segment.)TXT");
const QString kSummaryInstructions = QString::fromUtf8(R"TXT(You are a professional meeting facilitator writing a structured executive summary.

STRICT RULES — violating any rule makes the output useless:
1. Use ONLY information that is explicitly stated in the meeting notes below.
2. Do NOT invent, infer, or add any names, dates, numbers, decisions, or owners not in the notes.
3. Do NOT copy sentences from the notes verbatim — rephrase clearly.
4. If a section has nothing to fill from the notes, write exactly: "None identified."
5. Do NOT write any preamble, intro, or explanation — start immediately with "## Meeting Purpose".
6. Every bullet point must be specific and actionable — no vague filler like "discussed various topics".

Produce exactly this Markdown structure:

## Meeting Purpose
1–2 sentences: the stated objective or reason this meeting was held.

## Agenda Items
- Bullet list of the main topics covered, in the order they appeared.

## Key Discussion Points
- Bullet list of the most significant points raised. Include specifics: names, numbers, product names, quoted decisions.

## Decisions Made
- Bullet list of concrete decisions reached. Prefix critical decisions with ⚑. Include decision-maker if named.

## Action Items
- [Owner or "Unassigned"] — [specific task] (by: [deadline or timeframe, or "no date given"])

## Risks & Blockers
- Bullet list of risks, blockers, or concerns raised. Use "None identified." if absent.

## Open Questions
- Bullet list of unresolved questions or items flagged for follow-up. Use "None identified." if absent.

Meeting Notes:
)TXT");
// clang-format on

const QString kTruncationNote = QStringLiteral("\n\n*(notes truncated — showing first 12k chars)*");
// Counts grapheme clusters, not QChars. The "12k" in the truncation note is plain text, so a
// change here needs a change there too.
constexpr qsizetype kSummaryNotesChars = 12000;

} // namespace

// The index counts from zero and is shown from one: index 1 with total 3 reads "segment 2 of 3".
// isFirst alone picks the title or heading rule and is not checked against the index.
QString NotesPrompts::notesPrompt(const QString& segment, bool isFirst, int index, int total)
{
    const QString scope =
        total == 1
            ? QStringLiteral("This is the complete meeting transcript.")
            : QStringLiteral("This is segment %1 of %2 from a longer meeting.").arg(index + 1).arg(total);
    // The segment is joined with + rather than passed through arg(), so a "%1" spoken or written
    // in a transcript stays as it is.
    return kNotesInstructions + (isFirst ? kTitleRule : kHeadingRule) + QStringLiteral("\n\n") + scope +
           QStringLiteral("\n\nTranscript:\n") + segment;
}

QString NotesPrompts::briefSummaryPrompt(const QString& notes)
{
    // The clusters are views into the notes, one after the other: the kept part ends where the
    // first dropped cluster begins.
    const QList<QStringView> parts = corvinta::text::graphemeClusters(notes);
    // The pointer difference turns a cluster count into a QChar offset. If each of the first
    // 12,000 clusters were a two-unit emoji, parts[12000] would start at offset 24,000 and
    // left(24000) would keep them whole; cutting at 12,000 QChars would keep half of them. Exactly
    // 12,000 clusters pass uncut, which also keeps the index within the list. The views point into
    // notes, so notes must stay unchanged while parts is used.
    const QString input =
        parts.size() > kSummaryNotesChars
            ? notes.left(parts[kSummaryNotesChars].data() - notes.constData()) + kTruncationNote
            : notes;
    return kSummaryInstructions + input;
}

// Only the heading goes through arg(); the raw transcript is appended afterwards, so percent signs
// in it are not taken for placeholders.
QString NotesPrompts::failedSegmentText(const QString& segment, int index, int total)
{
    return QStringLiteral("# Segment %1 of %2").arg(index + 1).arg(total) +
           QStringLiteral(
               "\n\n*Note extraction failed for this segment. Raw transcript preserved below.*\n\n") +
           segment;
}

QString NotesPrompts::noNotesText()
{
    return QStringLiteral("*(No notes generated for this segment)*");
}

// The blank line before the dashes matters in Markdown: directly under a line of text they would
// turn that text into a heading instead of drawing a rule.
QString NotesPrompts::segmentSeparator()
{
    return QStringLiteral("\n\n---\n\n");
}

// The assistant turn has to stay last, since it is the beginning of the reply that the model
// carries on, with its reasoning block already closed.
QList<corvinta::llm::ChatMessage> NotesPrompts::noThinkMessages(const QString& prompt)
{
    return {{QStringLiteral("user"), prompt},
            {QStringLiteral("assistant"), QStringLiteral("<think>\n\n</think>\n\n")}};
}

} // namespace corvinta
