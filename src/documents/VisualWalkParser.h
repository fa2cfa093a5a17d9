#pragma once
// Reads a visual walk document: Markdown text with image markers
//   "@@VWIMG:" + absolute JPEG path + "|" + caption + "@@"
// into an ordered list of text and image segments.
//   const auto segments = VisualWalkParser::parse(meeting.visualWalk.value_or(QString()), screenshotsDir);
//
// The text around the markers was written by a language model, so a marker is shown only when
// its path lies inside the meeting's own screenshot folder (checked on the text, no file access);
// any other marker is dropped like a marker without "|". Any text is accepted; parsing cannot
// fail and runs in one forward pass of plain substring searches. Pure function, any thread.
#include <QList>
#include <QString>
#include <QUrl>

namespace corvinta {

struct VisualWalkSegment
{
    enum class Kind { Text, Image };

    Kind kind = Kind::Text;
    QString text;    // Text: Markdown between markers, line feeds trimmed from both ends
    QUrl url;        // Image: the screenshot file
    QString caption; // Image: shown under the image, may be empty

    static VisualWalkSegment makeText(QString text) { return {Kind::Text, std::move(text), {}, {}}; }
    static VisualWalkSegment makeImage(QUrl url, QString caption)
    {
        return {Kind::Image, {}, std::move(url), std::move(caption)};
    }
    bool operator==(const VisualWalkSegment&) const = default;
};

class VisualWalkParser
{
public:
    VisualWalkParser() = delete;

    static QList<VisualWalkSegment> parse(const QString& document, const QString& screenshotsDir);
};

} // namespace corvinta
