#pragma once
// Meetings for the meeting document's tests, made inside an application state's own data
// folder: JPEG screenshots in the meeting's screenshot folder, a recording (a 1 s WAV, or bytes
// no player can play), notes, a visual walk whose markers name those screenshots.
//
//   MeetingRecipe recipe;
//   recipe.screenshots = 3;
//   recipe.visualWalk = true;
//   AppState* state = app.makeAppState([&](const QString& data) { return {makeMeeting(recipe, data)}; });
#include "Meeting.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace corvinta::test {

struct MeetingRecipe
{
    QString title = QStringLiteral("Roadmap review");
    std::optional<QString> summary;
    std::optional<QString> briefSummary;
    QStringList transcript; // one segment of 4 s per text
    QStringList userNotes;
    int screenshots = 0;     // 640 × 400 JPEGs
    bool visualWalk = false; // an article placing the first screenshot, the rest as extras
    QString audio;           // "wav", "unplayable" or empty (none)
    QString processingError; // not empty: its processing failed, for this reason
};

// Writes a PCM WAV of `seconds` of a quiet tone.
void writeWav(const QString& path, double seconds);
Meeting makeMeeting(const MeetingRecipe& recipe, const QString& dataDirectory);

} // namespace corvinta::test
