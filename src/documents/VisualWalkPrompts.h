#pragma once
// What the visual walk says to the local models and how it reads their answers: the screenshot
// description prompt, the include/skip annotation prompt and the article prompt, with the
// cleaning of generated text and the reading of annotation lines. Pure functions of their
// inputs, any thread. Texts are the system's own and must stay character for character.
//   const QString prompt = VisualWalkPrompts::descriptionPrompt(context);
//   const QString caption = VisualWalkPrompts::cleanCaption(VisualWalkPrompts::cleanModelText(answer));
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvinta {

class VisualWalkPrompts
{
public:
    VisualWalkPrompts() = delete;

    // The assistant turn starts with a closed, empty reasoning block and the answer's first
    // characters; those characters are put back in front of the answer before it is read.
    static QString annotationPrefill();     // "<think>\n\n</think>\n\n1: "
    static QString articlePrefill();        // "<think>\n\n</think>\n\n# "
    static QString annotationAnswerStart(); // "1: "
    static QString articleAnswerStart();    // "# "

    // Removes every complete reasoning block, keeps only what stands before a reasoning block
    // that is still open, and (for a final text) trims white space and line breaks.
    static QString cleanModelText(const QString& text, bool final = true);

    // At most two sentences and 400 characters of a screenshot description.
    static QString cleanCaption(const QString& text);

    // The first `count` user-perceived characters (an emoji or accented letter is never split).
    static QString firstCharacters(const QString& text, int count);

    // "Screenshot at " + the time label: the caption of last resort.
    static QString fallbackCaption(const QString& timeLabel);

    // ---- screenshot description (vision-language model) ----
    // `context` is the speech around the screenshot; empty when nothing was said.
    static QString descriptionPrompt(const QString& context);

    // ---- include/skip annotation (text model) ----
    static QString annotationInstructions();
    // The brief summary if present, else the notes if present, else the transcript; line feeds
    // become blanks; the first 300 characters.
    static QString meetingTopic(const std::optional<QString>& briefSummary,
                                const std::optional<QString>& summary, const QString& fullTranscript);
    // One numbered entry (k from 1 within its chunk).
    static QString annotationEntry(int k, const QString& timeLabel, const QString& description,
                                   const QString& transcript);
    static QString annotationPrompt(const QString& topic, const QStringList& entries);
    static int annotationMaxTokens(int chunkSize);
    // The status while a chunk runs; empty when there is only one chunk (the general status stays).
    static QString annotationChunkStatus(int firstIndex, int lastIndex, int total, int chunkCount);

    // An answer line "k: value" by k; malformed lines are ignored and a later line wins.
    static QMap<int, QString> annotationLines(const QString& response);
    struct Decision
    {
        bool include = false;
        QString caption;
    };
    // What one value says for a screenshot with this description and time label.
    static Decision decideAnnotation(const QString& value, const QString& description,
                                     const QString& timeLabel);

    // ---- the article (text model) ----
    static QString meetingContent(const std::optional<QString>& briefSummary,
                                  const std::optional<QString>& summary, const QString& fullTranscript);
    // The header's date: the locale's long date without the weekday ("March 14, 2026").
    static QString headerDateText(const QDate& date);
    static QString meetingHeader(const QString& title, const QDate& date, const QString& formattedDuration,
                                 const QStringList& speakerLabels, const QString& content);
    struct ArticleShot
    {
        QString timeLabel;
        QString caption;
    };
    static QString articlePrompt(const QString& header, const QList<ArticleShot>& inlineShots);
    static int articleMaxTokens(int inlineShotCount);
    static QString rulesWithScreenshots(const QString& tagList, int wordTarget);
    static QString rulesWithoutScreenshots();
    static QString imageTag(int index); // "<<IMAGE:" + index + ">>"
};

} // namespace corvinta
