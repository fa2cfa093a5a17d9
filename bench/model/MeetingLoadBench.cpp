// Writes a library of meetings to one file each, then loads the folder with the meeting reader
// the application uses at start-up, and prints the load time and the peak memory.
//
// Each meeting has `segments` transcript segments (default 300) of about fifteen words, three
// speakers, meeting notes of about 3 KB and an executive summary, 20 screenshots and 10 typed
// notes. Files are written one meeting at a time, so the peak memory is that of the load,
// which keeps every meeting in memory as the application does.
#include "Meeting.h"
#include "RecordIds.h"
#include "RecordJson.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

using namespace corvinta;

namespace {

// Words are drawn by position, so one that occurs several times in the text, such as "the", comes
// up more often.
const QStringList kWords =
    QStringLiteral("we should move the launch to march because the venue is booked and the budget "
                   "review needs another week so let us plan the demo together with design and sales")
        .split(u' ');

// Takes one random number per word from the shared generator, so changing a word count anywhere
// shifts all the text that follows. Zero words give an empty text.
QString sentence(QRandomGenerator& random, int words)
{
    QString text;
    for (int i = 0; i < words; ++i) {
        if (i > 0)
            text += u' ';
        text += kWords.at(random.bounded(int(kWords.size())));
    }
    return text;
}

// Builds one meeting in memory from the shared generator. The draws happen in a fixed order, so a
// new or moved draw changes the content of later meetings as well.
Meeting makeMeeting(QRandomGenerator& random, int index, int segmentCount)
{
    Meeting meeting;
    meeting.title = QStringLiteral("Meeting %1 — ").arg(index) + sentence(random, 3);
    // Meetings start 7 hours apart, so a higher index is newer: index 1 is at 16:00 on the first
    // day. The cast comes before the multiplication because 25,200 seconds per index would
    // overflow an int above index 85,217.
    meeting.date = QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC).addSecs(qint64(index) * 3600 * 7);
    // Six seconds per segment, the same step as in the loop below: 300 segments make 1800 seconds.
    meeting.duration = segmentCount * 6.0;
    // Only the path goes into the record; no audio file is made, and the same holds for the
    // screenshots below.
    meeting.audioFileURL = QUrl::fromLocalFile(
        QStringLiteral("/home/user/.local/share/Corvinta/recordings/meeting_%1.m4a").arg(index));
    for (int s = 0; s < 3; ++s) {
        Speaker speaker;
        speaker.label = QStringLiteral("Speaker %1").arg(s + 1);
        speaker.colorIndex = s;
        meeting.speakers.append(speaker);
    }
    meeting.transcriptSegments.reserve(segmentCount);
    for (int s = 0; s < segmentCount; ++s) {
        TranscriptSegment segment;
        segment.text = sentence(random, 15);
        // Speech fills 5.2 of each 6 seconds: segment 2 runs from 12.0 to 17.2, and 0.8 seconds of
        // silence follow.
        segment.startTime = s * 6.0;
        segment.endTime = s * 6.0 + 5.2;
        // Turns rotate through the three speakers appended above, which must be there before this
        // loop. The modulus has to match their number.
        segment.speakerId = meeting.speakers.at(s % 3).id;
        segment.confidence = random.generateDouble();
        meeting.transcriptSegments.append(segment);
    }
    QString notes;
    // Four headings with six bullets each give 24 bullets of 16 random words, in Markdown form.
    for (const char* heading :
         {"Meeting Purpose", "Key Discussion Points", "Decisions Made", "Action Items"}) {
        notes += QStringLiteral("## ") + QString::fromLatin1(heading) + u'\n';
        for (int b = 0; b < 6; ++b)
            notes += QStringLiteral("- **") + sentence(random, 2) + QStringLiteral("**: ") +
                     sentence(random, 14) + u'\n';
        notes += u'\n';
    }
    meeting.summary = notes;
    meeting.briefSummary = sentence(random, 60);
    const QString shots = QStringLiteral("/home/user/.local/share/Corvinta/screenshots/") + meeting.idText();
    // Twenty screenshots at 90-second steps end at 1710, inside the 1800 seconds of a default
    // meeting. With fewer segments the later ones lie past its end.
    for (int s = 0; s < 20; ++s) {
        MeetingScreenshot shot;
        shot.timestamp = s * 90.0;
        shot.imageFileURL = QUrl::fromLocalFile(shots + QStringLiteral("/%1.jpg").arg(s * 90));
        meeting.screenshots.append(shot);
    }
    for (int n = 0; n < 10; ++n) {
        UserNote note;
        note.text = sentence(random, 8);
        note.timestamp = meeting.date.addSecs(n * 60);
        meeting.userNotes.append(note);
    }
    return meeting;
}

// This is a high-water mark of the whole process and never falls, so a reading tells something
// about a step only when taken right before and right after it.
double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in kilobytes on Linux
}

// Unlike the peak, this figure can fall when memory is given back. The second field of statm
// counts resident pages: 25,600 pages of 4096 bytes are 100 MB. An unreadable file gives 0.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0)
                             : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Arguments are positional: meetings, segments per meeting, folder. To name a folder, both
    // counts must be given too.
    const int meetingCount = args.size() > 1 ? args.at(1).toInt() : 1000;
    const int segmentCount = args.size() > 2 ? args.at(2).toInt() : 300;

    // A folder given as the third argument keeps the files (to look at, or to profile).
    QTemporaryDir temporary;
    const QDir dir(args.size() > 3 ? args.at(3) : temporary.path());
    if (!temporary.isValid() || !QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot make the folder\n");
        return 1;
    }
    // A fixed seed makes the generated text the same from run to run, so load times can be
    // compared.
    QRandomGenerator random(20261215);
    QElapsedTimer timer;
    timer.start();
    qint64 bytesWritten = 0;
    for (int i = 0; i < meetingCount; ++i) {
        const Meeting meeting = makeMeeting(random, i, segmentCount);
        // Meeting and bytes live for one pass only, so the writing phase does not pile up memory
        // ahead of the load.
        const RecordResult<QByteArray> bytes = RecordJson::encodeMeeting(meeting);
        // The first meeting that cannot be encoded or written ends the program, since figures for
        // a partial library would mislead.
        if (!bytes || !RecordJson::writeFileAtomically(
                          dir.filePath(meeting.idText() + QStringLiteral(".json")), *bytes)) {
            std::fprintf(stderr, "cannot write meeting %d\n", i);
            return 1;
        }
        bytesWritten += bytes->size();
    }
    const double writeSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Both readings are taken after the writing and before the load, to separate the memory of the
    // load from what the process already used.
    const double residentBeforeLoad = residentMegabytes();
    const double peakBeforeLoad = peakMegabytes();

    // Lists each JSON file in the folder, so files that were already in a folder given by the user
    // are loaded and timed as well.
    const QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files | QDir::Hidden);
    QStringList paths;
    for (const QString& name : names)
        paths.append(dir.filePath(name));

    // The start-up load, one file after another: read and decode every file, newest first.
    timer.restart();
    QList<Meeting> meetings;
    // Room for all meetings at once, so that the list does not regrow during the timed load and
    // raise the peak.
    meetings.reserve(paths.size());
    int failures = 0;
    for (const QString& path : paths) {
        RecordResult<Meeting> meeting = RecordJson::readMeetingFile(path);
        // The meeting is moved out of its result and not copied. A file that cannot be read is
        // counted, and the load goes on.
        if (meeting)
            meetings.append(std::move(meeting).value());
        else
            ++failures;
    }
    // Sorting is part of the timed load. Meetings with equal dates keep the order in which they
    // were read.
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const Meeting& a, const Meeting& b) { return a.date > b.date; });
    const double loadSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Memory is read while the meetings are still held and before the second load, which would
    // otherwise raise the peak.
    const double peakAfterLoad = peakMegabytes();
    const double residentAfterLoad = residentMegabytes();
    qint64 segmentsLoaded = 0;
    for (const Meeting& meeting : meetings)
        segmentsLoaded += meeting.transcriptSegments.size();
    // Clearing destroys the meetings and squeezing gives back the list's own storage, so the
    // second load does not run beside the first one's data.
    meetings.clear();
    meetings.squeeze();

    // The same load spread over the thread pool.
    timer.restart();
    QList<RecordResult<Meeting>> results = RecordJson::readMeetingFiles(paths);
    // Collecting and sorting are timed here too, so that both times cover the same work from paths
    // to a sorted list.
    for (RecordResult<Meeting>& meeting : results) {
        if (meeting)
            meetings.append(std::move(meeting).value());
        else
            ++failures;
    }
    std::stable_sort(meetings.begin(), meetings.end(),
                     [](const Meeting& a, const Meeting& b) { return a.date > b.date; });
    const double parallelSeconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("meetings written      %d (%d segments each), %.1f MB of JSON in %.2f s\n", meetingCount,
                segmentCount, double(bytesWritten) / 1e6, writeSeconds);
    std::printf("meetings loaded       %lld (%lld segments), %d failed\n", qlonglong(paths.size()),
                qlonglong(segmentsLoaded), failures);
    // The lower bound of 1 avoids a division by zero when the folder has no files.
    std::printf("load time, one thread %.3f s (%.2f ms per meeting, files in the page cache)\n", loadSeconds,
                loadSeconds * 1e3 / std::max<qsizetype>(1, paths.size()));
    std::printf("load time, pool of %d  %.3f s\n", QThreadPool::globalInstance()->maxThreadCount(),
                parallelSeconds);
    std::printf("peak memory           %.1f MB after the load (%.1f MB before it)\n", peakAfterLoad,
                peakBeforeLoad);
    std::printf("resident after load   %.1f MB (%.1f MB before it)\n", residentAfterLoad, residentBeforeLoad);
    // A file that failed in either load makes the exit code 1, so a script can tell that the
    // figures do not cover the whole library.
    return failures == 0 ? 0 : 1;
}
