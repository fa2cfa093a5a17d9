/*
 * Turns a recipe into a Meeting and writes the files that meeting refers to under the data folder.
 * The builder runs first, because the screenshot folder is named by the built meeting's id and the
 * notes are timed from its date. Screenshots come before the visual walk, whose markers copy their
 * file paths.
 */
#include "MeetingFixture.h"

#include "MeetingBuilder.h"
#include "RecordIds.h"

#include <QColor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cmath>

using namespace corvinta;

namespace corvinta::test {

void writeWav(const QString& path, double seconds)
{
    // One channel of 16-bit samples at 16 kHz: one second gives 16000 frames and 32000 bytes of
    // sound.
    const int rate = 16000;
    const int frames = int(rate * seconds);
    QByteArray pcm;
    pcm.reserve(frames * 2);
    for (int i = 0; i < frames; ++i) {
        const qint16 sample = qint16(3000 * std::sin(2 * M_PI * 440.0 * i / rate));
        // WAV samples are stored low byte first, so the bytes are split by hand and don't depend
        // on the machine's byte order.
        pcm.append(char(sample & 0xff));
        pcm.append(char((sample >> 8) & 0xff));
    }
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    // QDataStream writes big-endian unless told otherwise, and RIFF sizes are little-endian. The
    // tags go through writeRawData, which adds no length prefix.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: 44 header bytes less 8 is 36, so one second gives
    // 32036.
    out << quint32(36 + pcm.size());
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2) << quint16(2)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(pcm.size());
    out.writeRawData(pcm.constData(), int(pcm.size()));
}

Meeting makeMeeting(const MeetingRecipe& recipe, const QString& dataDirectory)
{
    Meeting meeting = MeetingBuilder()
                          .title(recipe.title)
                          .date(QDateTime(QDate(2026, 3, 4), QTime(10, 30)))
                          .duration(125)
                          .summary(recipe.summary)
                          .briefSummary(recipe.briefSummary)
                          .transcript(recipe.transcript, 4)
                          .build();
    for (int i = 0; i < recipe.userNotes.size(); ++i) {
        UserNote note;
        note.text = recipe.userNotes[i];
        // Notes are a minute apart, starting one minute in: 10:31, 10:32 and so on.
        note.timestamp = meeting.date.addSecs(60 * (i + 1));
        meeting.userNotes.append(note);
    }
    const QString shots = dataDirectory + QStringLiteral("/screenshots/") + uuidText(meeting.id);
    if (recipe.screenshots > 0)
        QDir().mkpath(shots);
    for (int i = 0; i < recipe.screenshots; ++i) {
        QImage image(640, 400, QImage::Format_RGB32);
        // The hue must stay below 360, so it wraps: the ninth image gets 376 % 360 = 16.
        image.fill(QColor::fromHsv((i * 47) % 360, 120, 230));
        QPainter painter(&image);
        painter.setPen(Qt::black);
        painter.setFont(QFont(QStringLiteral("Sans"), 40));
        painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Slide %1").arg(i + 1));
        painter.end();
        const QString path = shots + QStringLiteral("/%1.jpg").arg(30 * (i + 1));
        image.save(path, "JPEG");
        MeetingScreenshot shot;
        // The file name holds the timestamp's whole seconds, cut and not rounded: 30.jpg is at
        // 30.9 s, 60.jpg at 60.9 s.
        shot.timestamp = 30.0 * (i + 1) + 0.9;
        shot.imageFileURL = QUrl::fromLocalFile(path);
        meeting.screenshots.append(shot);
    }
    if (recipe.visualWalk && !meeting.screenshots.isEmpty()) {
        QString walk = QStringLiteral("# %1\n\nThe team walked through the plan.\n\n").arg(recipe.title);
        for (int i = 0; i < meeting.screenshots.size(); ++i) {
            // The heading goes in just before the second marker, so a walk with a single
            // screenshot has none.
            if (i == 1)
                walk += QStringLiteral("\n\n## Extra Screenshots\n\n");
            walk += QStringLiteral("@@VWIMG:%1|Slide %2 of the plan@@\n\n")
                        .arg(meeting.screenshots[i].imageFileURL.toLocalFile())
                        .arg(i + 1);
        }
        meeting.visualWalk = walk;
    }
    if (!recipe.audio.isEmpty()) {
        const QString folder = dataDirectory + QStringLiteral("/recordings");
        QDir().mkpath(folder);
        const QString path =
            folder + QStringLiteral("/meeting.") +
            (recipe.audio == QStringLiteral("wav") ? QStringLiteral("wav") : QStringLiteral("m4a"));
        // Any text other than "wav" that isn't empty gives 4096 equal bytes under an .m4a name.
        if (recipe.audio == QStringLiteral("wav")) {
            writeWav(path, 1.0);
        } else {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(4096, '\x5a'));
        }
        meeting.audioFileURL = QUrl::fromLocalFile(path);
    }
    if (!recipe.processingError.isEmpty()) {
        meeting.processingFailures = Meeting::kProcessingAttempts;
        meeting.processingError = recipe.processingError;
    }
    return meeting;
}

} // namespace corvinta::test
