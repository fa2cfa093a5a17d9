/*
 * Builds the texts sent to the two models and reads the text model's annotation lines back. Three
 * prompts are put together here, for describing one screenshot, judging a chunk of them and
 * writing the article, along with the token budgets for the last two. The prompts and the readers
 * belong together: annotationInstructions() fixes the line format that annotationLines() and
 * decideAnnotation() take apart, and the begun answers must match the answer starts that callers
 * put back. The functions keep no state besides constant patterns.
 */
#include "VisualWalkPrompts.h"

#include "TextUtils.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace corvinta {

namespace {

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Removes spaces and tabs only, where QString::trimmed() would also take line breaks and other
// white space.
QString trimHorizontal(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

bool isDecimalInteger(const QString& key)
{
    // Lets "2", "+2" and "-1" through and turns away "[1]" or "Note". It checks the form only;
    // whether the number fits an int is left to the caller.
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    return pattern.match(key).hasMatch();
}

QString cut(const QString& text)
{
    const QString head = VisualWalkPrompts::firstCharacters(text, 3000);
    // The head is a prefix of the text, so it is shorter exactly when something was cut off. A
    // text of 3000 characters or fewer comes back unchanged and without the note.
    return head.size() < text.size() ? head + QStringLiteral("\n…(truncated)") : text;
}

} // namespace

QString VisualWalkPrompts::annotationPrefill()
{
    // Opens the answer for the model: the reasoning block is already closed and empty, so it goes
    // straight on to the first line. What follows the block must equal annotationAnswerStart(),
    // which callers put before the answer.
    return QStringLiteral("<think>\n\n</think>\n\n1: ");
}
QString VisualWalkPrompts::articlePrefill()
{
    // The same closed reasoning block, followed by the start of the title. Its end must equal
    // articleAnswerStart().
    return QStringLiteral("<think>\n\n</think>\n\n# ");
}
QString VisualWalkPrompts::annotationAnswerStart()
{
    return QStringLiteral("1: ");
}
QString VisualWalkPrompts::articleAnswerStart()
{
    return QStringLiteral("# ");
}

QString VisualWalkPrompts::firstCharacters(const QString& text, int count)
{
    // Counts whole visible characters, not QChar units, so a cut does not split an emoji or an
    // accented letter. A count of zero or less gives an empty string.
    return count <= 0 ? QString() : corvinta::text::graphemePrefix(text, count);
}

QString VisualWalkPrompts::cleanModelText(const QString& text, bool final)
{
    return final ? corvinta::text::cleanFinal(text) : corvinta::text::cleanPartial(text);
}

QString VisualWalkPrompts::cleanCaption(const QString& text)
{
    const auto isMark = [](QChar c) {
        return c == QLatin1Char('.') || c == QLatin1Char('!') || c == QLatin1Char('?');
    };
    // Keeps the text up to and including its second end mark: "One. Two! Three?" becomes "One.
    // Two!". With fewer than two marks the whole text stays, and the limit of 400 characters
    // bounds it.
    QString kept = text;
    const auto first = std::find_if(text.cbegin(), text.cend(), isMark);
    if (first != text.cend()) {
        const auto second = std::find_if(first + 1, text.cend(), isMark);
        if (second != text.cend())
            kept = text.left(second - text.cbegin() + 1);
    }
    kept = kept.trimmed();
    if (!kept.isEmpty())
        return firstCharacters(kept, 400);
    return firstCharacters(text, 300);
}

QString VisualWalkPrompts::fallbackCaption(const QString& timeLabel)
{
    return QStringLiteral("Screenshot at ") + timeLabel;
}

QString VisualWalkPrompts::descriptionPrompt(const QString& context)
{
    QString prompt = QStringLiteral("Describe this screenshot in 1–2 sentences.");
    // The quoted speech is left out altogether when there is none, so that the model is not shown
    // an empty quotation. Otherwise it is held to 450 characters.
    if (!context.isEmpty())
        prompt += QStringLiteral("\n\nContext — what participants were saying at this moment:\n\"") +
                  firstCharacters(context, 450) + QLatin1Char('"');
    prompt += QStringLiteral("\n\nName the specific application, website, or tool shown. Mention visible "
                             "window titles, document names, "
                             "key data values, chart labels, code identifiers, or any text the participants "
                             "are likely referring to. Be "
                             "concrete — a reader who wasn't in the meeting should be able to picture "
                             "exactly what was on screen.");
    return prompt;
}

QString VisualWalkPrompts::annotationInstructions()
{
    // Ends inside an open quotation mark: annotationPrompt() adds the topic and closes it. The
    // example answers show the form "number: INCLUDE | caption", which the parsing below expects,
    // so the two must be changed together.
    return QStringLiteral(
        "You are a skilled tech journalist reviewing screenshots from a meeting. For each screenshot, decide "
        "INCLUDE or "
        "SKIP, then write a vivid narrative caption.\n"
        "\n"
        "INCLUDE when the screenshot shows anything the participants are working on or discussing — any app, "
        "document, "
        "code, data, chart, slide, browser tab, terminal, or meeting interface.\n"
        "SKIP only when the screen is completely blank/desktop-only, or clearly private content with zero "
        "relation to "
        "any work topic.\n"
        "When in doubt: INCLUDE.\n"
        "\n"
        "Caption style rules:\n"
        "- Write in past tense, as if narrating a story: \"The team pulled up…\", \"A live dashboard "
        "revealed…\", \"On "
        "screen, the editor showed…\"\n"
        "- Include specific details from the screenshot description (names, values, titles)\n"
        "- Tie the screenshot to the speech context where relevant — make it feel like a moment in a "
        "narrative\n"
        "- 1–2 sentences max\n"
        "\n"
        "EXAMPLE:\n"
        "[1] at 2:34\n"
        "Screenshot shows : \"A bar chart titled Q3 Revenue: actual $2.3M vs target $2.6M\"\n"
        "Being said       : \"the revenue missed by twelve percent, that's the core issue\"\n"
        "\n"
        "[2] at 9:45\n"
        "Screenshot shows : \"VS Code editor with a Python function called process_payments, several lines "
        "highlighted "
        "in red\"\n"
        "Being said       : \"this function is the bottleneck, we need to refactor it\"\n"
        "\n"
        "EXAMPLE RESPONSE:\n"
        "1: INCLUDE | The Q3 dashboard told the story plainly — revenue came in at $2.3M, a 12% shortfall "
        "against the "
        "$2.6M target that would anchor the rest of the discussion.\n"
        "2: INCLUDE | The team zeroed in on the culprit: the `process_payments` function in VS Code, its "
        "red-highlighted lines flagging exactly where the bottleneck lived.\n"
        "\n"
        "---\n"
        "Meeting topic: \"");
}

QString VisualWalkPrompts::meetingTopic(const std::optional<QString>& briefSummary,
                                        const std::optional<QString>& summary, const QString& fullTranscript)
{
    // The shortest source comes first: the brief summary if set, else the summary, else the
    // transcript.
    QString topic = briefSummary ? *briefSummary : summary ? *summary : fullTranscript;
    // The topic stands between quotation marks on one line of the prompt, so its line breaks
    // become spaces.
    topic.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return firstCharacters(topic, 300);
}

QString VisualWalkPrompts::annotationEntry(int k, const QString& timeLabel, const QString& description,
                                           const QString& transcript)
{
    const QString speech = transcript.isEmpty() ? QStringLiteral("(no speech at this moment)")
                                                : firstCharacters(transcript, 200);
    // Only the number goes through arg(). The other texts are joined with +, so a "%1" that
    // happens to be in a description or in the speech is not taken for a placeholder.
    return QStringLiteral("[%1] at ").arg(k) + timeLabel + QStringLiteral("\nScreenshot shows : \"") +
           description + QStringLiteral("\"\nBeing said       : \"") + speech + QStringLiteral("\"\n");
}

QString VisualWalkPrompts::annotationPrompt(const QString& topic, const QStringList& entries)
{
    // The arg() call applies to the last literal alone, so placeholders within the topic or the
    // entries are left as they are. The number of lines asked for is the number of entries.
    return annotationInstructions() + topic + QStringLiteral("\"\n\n") + entries.join(QString()) +
           QStringLiteral(
               "\nRespond with exactly %1 line(s) in the same format. No preamble, no extra lines.")
               .arg(entries.size());
}

int VisualWalkPrompts::annotationMaxTokens(int chunkSize)
{
    // 160 tokens per screenshot with a floor of 700: four screenshots would come to 640 and get
    // 700, five get 800.
    return std::max(700, 160 * chunkSize);
}

QString VisualWalkPrompts::annotationChunkStatus(int firstIndex, int lastIndex, int total, int chunkCount)
{
    // With a single chunk there is no range worth showing; the caller takes the empty string as a
    // sign to keep its message.
    if (chunkCount <= 1)
        return {};
    // The indexes count from 0 and the display from 1, so 8 and 15 of 20 read as 9–16 of 20.
    return QStringLiteral("Analysing screenshots %1–%2 of %3…")
        .arg(firstIndex + 1)
        .arg(lastIndex + 1)
        .arg(total);
}

QMap<int, QString> VisualWalkPrompts::annotationLines(const QString& response)
{
    // The pair of carriage return and line feed comes first in the pattern, so it counts as one
    // break and not as two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r|\u2028|\u2029"));
    QMap<int, QString> values;
    for (const QString& rawLine : response.split(lineBreak)) {
        const QString line = trimHorizontal(rawLine);
        // Only the first colon divides, so a caption may have its own: "2: INCLUDE | Start: 9:45"
        // has the key 2 and keeps the rest whole. Lines with no colon, such as a preamble, are
        // skipped.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = trimHorizontal(QStringView(line).left(colon));
        if (!isDecimalInteger(key))
            continue;
        bool ok = false;
        const int number = key.toInt(&ok);
        // A number made of digits can still be too large for an int; such a line is skipped as
        // well.
        if (!ok)
            continue;
        // When the model repeats a number, the later line replaces the earlier one.
        values.insert(number, trimHorizontal(QStringView(line).mid(colon + 1)));
    }
    return values;
}

VisualWalkPrompts::Decision VisualWalkPrompts::decideAnnotation(const QString& value,
                                                                const QString& description,
                                                                const QString& timeLabel)
{
    // The case of the keyword does not matter. Everything that does not begin with it counts as a
    // skip, an empty value included.
    if (value.toUpper().startsWith(QLatin1String("INCLUDE"))) {
        const qsizetype bar = value.indexOf(QLatin1Char('|'));
        // With a bar the caption is what follows it; without one it is what follows the seven
        // letters of the keyword. Both "INCLUDE | A chart" and "include A chart" give "A chart",
        // and a bare "INCLUDE" gets the timestamp caption.
        QString caption =
            trimHorizontal(bar >= 0 ? QStringView(value).mid(bar + 1) : QStringView(value).mid(7));
        if (caption.isEmpty())
            caption = fallbackCaption(timeLabel);
        return {true, caption};
    }
    // For a skipped screenshot the model's own words are not used: the caption is the earlier
    // description, or the timestamp if there is none.
    return {false, description.isEmpty() ? fallbackCaption(timeLabel) : description};
}

QString VisualWalkPrompts::meetingContent(const std::optional<QString>& briefSummary,
                                          const std::optional<QString>& summary,
                                          const QString& fullTranscript)
{
    // The two-part form needs both texts to be present and not empty. Only the detailed notes are
    // shortened here.
    if (briefSummary && !briefSummary->isEmpty() && summary && !summary->isEmpty())
        return QStringLiteral("OVERVIEW:\n") + *briefSummary + QStringLiteral("\n\nDETAILED NOTES:\n") +
               cut(*summary);
    return cut(summary ? *summary : fullTranscript);
}

QString VisualWalkPrompts::headerDateText(const QDate& date)
{
    const QLocale locale;
    // Takes the weekday out of the locale's own long format, along with a comma or full stop and
    // the spaces after it: "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy". Four letters are required,
    // so the day of the month stays.
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    return locale.toString(date, format.trimmed());
}

QString VisualWalkPrompts::meetingHeader(const QString& title, const QDate& date,
                                         const QString& formattedDuration, const QStringList& speakerLabels,
                                         const QString& content)
{
    QStringList participants;
    // Speakers without a label are left out, so the joined list has no empty places between
    // commas.
    for (const QString& label : speakerLabels) {
        if (!label.isEmpty())
            participants.append(label);
    }
    // The line brings its own breaks before and after. Without participants it is empty, and a
    // single blank line remains between the date line and the content.
    const QString participantsLine = participants.isEmpty()
                                         ? QString()
                                         : QStringLiteral("\nPARTICIPANTS: ") +
                                               participants.join(QStringLiteral(", ")) + QLatin1Char('\n');
    return QStringLiteral("MEETING : ") + title + QStringLiteral("\nDATE    : ") + headerDateText(date) +
           QStringLiteral("  ·  ") + formattedDuration + QLatin1Char('\n') + participantsLine +
           QLatin1Char('\n') + content;
}

QString VisualWalkPrompts::imageTag(int index)
{
    // The numbers start at 0 and are positions in the list of inline screenshots, unlike the
    // annotation lines, which start at 1.
    return QStringLiteral("<<IMAGE:%1>>").arg(index);
}

QString VisualWalkPrompts::rulesWithScreenshots(const QString& tagList, int wordTarget)
{
    // The tags are listed again within the placement rule, so the model has their exact spelling
    // beside the instruction to use each of them once. The word target is the one worked out in
    // articlePrompt().
    return QStringLiteral(
               "\n\nWRITING RULES:\n"
               "1. `# Title` — a sharp, specific headline that captures what actually happened (not "
               "generic)\n"
               "2. An engaging opening paragraph (no heading) — hook the reader with the meeting's central "
               "tension, decision, or discovery\n"
               "3. 3–4 `## Section` headings that map to the meeting's real arc — use specific, descriptive "
               "titles not generic ones\n"
               "4. Flowing, authoritative prose under each section — write like a seasoned tech journalist\n"
               "5. No bullet points, no numbered lists anywhere in the body\n"
               "6. Screenshot placement: place each tag (") +
           tagList +
           QStringLiteral(
               ") on its own line, immediately after the sentence it illustrates. Write a brief "
               "transitional phrase just before the tag (e.g. \"As the slide showed:\" or \"The dashboard "
               "made this concrete:\") — never drop a tag mid-paragraph without context\n"
               "7. Every tag must appear exactly once — do not omit any, do not repeat any\n"
               "8. `## Key Outcomes` as the final section: 2–3 sentences naming the specific decisions made "
               "and who owns each next step\n"
               "9. ~") +
           QString::number(wordTarget) +
           QStringLiteral(
               " words (tags excluded from word count)\n"
               "10. Tone: confident, clear, engaging — the reader should feel they were in the room");
}

QString VisualWalkPrompts::rulesWithoutScreenshots()
{
    // Says nothing about tags, and asks for a fixed length where the other rules scale theirs with
    // the number of screenshots.
    return QStringLiteral(
        "\n\nRules:\n"
        "- `# Title` — a compelling headline that captures the meeting's core theme\n"
        "- An engaging 2-sentence opening that draws the reader in with the most significant moment or "
        "tension\n"
        "- 3–4 `## Section` headings that reflect the meeting's actual arc (not generic labels like "
        "\"Discussion\")\n"
        "- Flowing, authoritative prose — no bullet points, no lists, no headers like \"Introduction\"\n"
        "- `## Key Outcomes` as the final section: concrete decisions made and clear next steps\n"
        "- 380–500 words total");
}

QString VisualWalkPrompts::articlePrompt(const QString& header, const QList<ArticleShot>& inlineShots)
{
    // With no screenshots, both the opening and the rules change, so the model is not asked to
    // place tags that do not exist.
    if (inlineShots.isEmpty())
        return QStringLiteral("Write a polished, magazine-style blog post recounting this meeting.\n\n") +
               header + rulesWithoutScreenshots();
    QStringList entries;
    QStringList tags;
    for (qsizetype i = 0; i < inlineShots.size(); ++i) {
        // An entry ties a tag to its time and caption, for example <<IMAGE:0>> — 2:34 with the
        // caption in quotation marks on the next line.
        entries.append(imageTag(int(i)) + QStringLiteral(" — ") + inlineShots[i].timeLabel +
                       QStringLiteral("\n\"") + inlineShots[i].caption + QLatin1Char('"'));
        tags.append(imageTag(int(i)));
    }
    // Each screenshot adds 40 words for the sentences that lead up to it: five of them make 600 +
    // 200 = 800 words.
    const int wordTarget = 600 + 40 * int(inlineShots.size());
    return QStringLiteral(
               "Write a \"Visual Walk\" — a compelling, magazine-style blog post about this meeting that "
               "weaves screenshots into the narrative as evidence and illustration.\n\n") +
           header +
           QStringLiteral(
               "\n\nSCREENSHOTS — each is a key moment from the meeting (place each tag exactly once):\n") +
           entries.join(QStringLiteral("\n\n")) +
           rulesWithScreenshots(tags.join(QStringLiteral(", ")), wordTarget);
}

int VisualWalkPrompts::articleMaxTokens(int inlineShotCount)
{
    // The budget grows with the word target but does not fall below 1500: four screenshots come to
    // 1440 and get 1500, five get 1600.
    return std::max(1500, 800 + 160 * inlineShotCount);
}

} // namespace corvinta
