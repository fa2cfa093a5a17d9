/*
 * Fills a MeetingExportData with fixed texts and times and draws the images it points to, so that
 * tests can look for known words and colours in an export. sampleMeeting creates the folder first,
 * then draws each shot and records its path and time. Tests compare against these constants, so a
 * changed title or colour also changes what they must expect.
 */
#pragma once
// A sample meeting for export tests: its screenshots are real JPEG files, drawn here, in a
// screenshot folder of its own.
#include "MeetingExportData.h"
#include "QtPrinters.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <ostream>

namespace corvinta::test {

// A 1440 × 900 screenshot: white, with a large block of `colour` and a line of text.
inline bool writeScreenshot(const QString& path, QColor colour, const QString& text,
                            const char* format = "JPEG")
{
    QImage image(1440, 900, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(80, 80, 1280, 640, colour);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    // The text strip starts at y = 740, below the block that ends at y = 720, so the letters take
    // no pixels from the coloured area.
    painter.drawText(QRect(80, 740, 1280, 120), Qt::AlignCenter, text);
    // Painting has to end before the image is saved.
    painter.end();
    return image.save(path, format, 90);
}

inline constexpr QColor kShotBlue{30, 100, 200};

inline MeetingExportData sampleMeeting(const QString& screenshotsDir, int screenshotCount = 2)
{
    QDir().mkpath(screenshotsDir);
    MeetingExportData meeting;
    meeting.title = QStringLiteral("Roadmap Review Q3");
    meeting.date = QDateTime(QDate(2026, 3, 14), QTime(15, 30));
    meeting.formattedDuration = QStringLiteral("62:05");
    meeting.briefSummary = QStringLiteral("The team agreed on the **Q3** roadmap.\nLaunch moves to May.");
    meeting.summary = QStringLiteral("## Decisions\n- Ship the *beta* in May\n- Keep `api-v2` frozen");
    // The second segment starts at 3725 s, which is 62:05 and so past the first hour.
    meeting.transcriptSegments = {{QStringLiteral("Let us look at the roadmap."), 0.0, 4.2},
                                  {QStringLiteral("The launch moves to May."), 3725.0, 3731.5}};
    // The note contains < > and &, which HTML output has to escape.
    meeting.userNotes = {
        {QStringLiteral("Ask Dana about <budget> & staff"), QDateTime(QDate(2026, 3, 14), QTime(15, 42))}};
    meeting.screenshotsDir = screenshotsDir;
    for (int i = 0; i < screenshotCount; ++i) {
        const QString path = screenshotsDir + QStringLiteral("/shot_%1.jpg").arg(i);
        writeScreenshot(path, kShotBlue, QStringLiteral("Roadmap slide %1").arg(i + 1));
        // Times run 12, 72, 132 s and so on, one minute apart.
        meeting.screenshots.append({12.0 + 60.0 * i, path});
    }
    return meeting;
}

} // namespace corvinta::test
