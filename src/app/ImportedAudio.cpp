/*
 * Takes a file the user picked through the steps of an import: a guarded copy, a look at the
 * copy's audio, and a file name for it that fits the file system. Problems travel as lower-case
 * clauses without a full stop, which failureSentence() sets after the file name. The copy judges
 * the opened descriptor rather than the path, so what was checked is also what is read.
 */
#include "ImportedAudio.h"

#include "AudioFileReader.h"
#include "FileHold.h"
#include "RecordIds.h"
#include "TextUtils.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace corvinta::importing {

namespace {

constexpr qsizetype kMaxFileNameBytes = 255;
// 1 MiB per round; the stop flag is looked at once a round, so this also bounds how much is copied
// after a stop.
constexpr size_t kBlockBytes = size_t(1) << 20;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file descriptor closed when it goes.
struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString notAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("it is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("it is a pipe, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("it is a device, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("it is a socket, not a file");
    return QStringLiteral("it is not a regular file");
}

// The reader's sentence as a clause: "The audio is …" becomes "the audio is …".
QString clause(const QString& sentence)
{
    // Asks for a capital followed by a lower-case letter, so a sentence that opens with an acronym
    // such as "MP3" keeps its capitals.
    if (sentence.size() > 1 && sentence[0].isUpper() && sentence[1].isLower())
        return sentence[0].toLower() + sentence.mid(1);
    return sentence;
}

} // namespace

Copied copyChosenFile(const QString& source, const QString& destination, const std::atomic<bool>& stop,
                      FileHold* hold)
{
    const QByteArray sourcePath = QFile::encodeName(source);
    // Without blocking: opening a pipe for reading would otherwise wait for a writer.
    Descriptor in{::open(sourcePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (in.fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return {false, QStringLiteral("the file is not there any more")};
        if (error == EACCES || error == EPERM)
            return {false, QStringLiteral("you are not allowed to read it")};
        // Opening a socket fails with ENXIO, before there is a descriptor to ask for its type, so
        // the type is given by hand.
        if (error == ENXIO)
            return {false, notAFile(S_IFSOCK)};
        return {false, QStringLiteral("it cannot be opened (%1)").arg(systemError(error))};
    }
    // The file itself, as opened: a link to a device or a pipe is what it points to.
    struct stat status = {};
    if (::fstat(in.fd, &status) != 0)
        return {false, QStringLiteral("it cannot be read (%1)").arg(systemError(errno))};
    if (!S_ISREG(status.st_mode))
        return {false, notAFile(status.st_mode)};
    if (status.st_size == 0)
        return {false, QStringLiteral("it is empty")};
    // Only a regular file gets this far, so the reads below can go back to blocking mode.
    const int flags = ::fcntl(in.fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(in.fd, F_SETFL, flags & ~O_NONBLOCK);

    const QByteArray destinationPath = QFile::encodeName(destination);
    // O_EXCL makes an existing destination an error. This return comes before any unlink, so a
    // file that was already there is neither overwritten nor removed.
    Descriptor out{::open(destinationPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        return {
            false,
            QStringLiteral("it could not be copied to the Documents folder (%1)").arg(systemError(errno))};
    // Whatever the process's file mode mask: the copy is the user's alone.
    ::fchmod(out.fd, 0600);
    if (hold) {
        *hold = FileHold::onDescriptor(out.fd);
        if (!hold->isValid()) {
            ::unlink(destinationPath.constData());
            return {false, QStringLiteral("it could not be copied to the Documents folder (%1)")
                               .arg(systemError(errno))};
        }
    }
    // Callers turn errno into text in the argument, before the unlink here can change it. The
    // partial copy loses its name while still open; the descriptor closes on return.
    auto failed = [&](const QString& problem) {
        ::unlink(destinationPath.constData());
        return Copied{false, problem};
    };
    std::vector<char> block(kBlockBytes);
    qint64 copied = 0;
    for (;;) {
        if (stop.load())
            return failed(QStringLiteral("the copy was stopped for the quit"));
        const ssize_t got = ::read(in.fd, block.data(), block.size());
        if (got < 0) {
            // A signal interrupted the read before any data came; the retry passes the stop check
            // again.
            if (errno == EINTR)
                continue;
            return failed(QStringLiteral("it cannot be read (%1)").arg(systemError(errno)));
        }
        if (got == 0)
            break;
        // write() may take less than it was offered: of 1000 bytes read with 600 written, the next
        // round writes the remaining 400 from offset 600.
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(out.fd, block.data() + written, size_t(got - written));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failed(QStringLiteral("it could not be copied to the Documents folder (%1)")
                                  .arg(systemError(errno)));
            }
            written += n;
        }
        copied += got;
    }
    // The size was checked on opening, but the file may have been emptied since; the bytes really
    // read decide.
    if (copied == 0)
        return failed(QStringLiteral("it is empty"));
    // Closed by hand because some write errors are reported only on close. The descriptor becomes
    // -1 either way, so the destructor does not close a number that may already belong to another
    // file.
    if (::close(out.fd) != 0) {
        out.fd = -1;
        return failed(
            QStringLiteral("it could not be copied to the Documents folder (%1)").arg(systemError(errno)));
    }
    out.fd = -1;
    return {true, {}};
}

Probe probeAudio(const QString& path)
{
    Probe probe;
    QString error;
    AudioFileReader::OpenError why = AudioFileReader::OpenError::None;
    const auto reader = AudioFileReader::open(path, 0, 0, &error, &why);
    if (!reader) {
        // Only these two causes pass on the reader's own words; the others share one general
        // clause.
        switch (why) {
        case AudioFileReader::OpenError::UnusableRate:
        case AudioFileReader::OpenError::Playlist:
            probe.problem = clause(error);
            break;
        default:
            probe.problem = QStringLiteral("it is not an audio file Corvinta can read");
        }
        return probe;
    }
    const double declared = reader->info().declaredDurationSeconds;
    // NaN, infinity, zero and negative lengths count as undeclared. A length over the limit is
    // still returned together with the problem, so a positive length alone does not mean the file
    // is usable.
    if (std::isfinite(declared) && declared > 0) {
        if (declared > AudioFileReader::kMaxSeconds)
            probe.problem = clause(AudioFileReader::longerThanText(AudioFileReader::kMaxSeconds));
        probe.seconds = declared;
        return probe;
    }
    // A streamed file (WebM, Ogg from a live recording) declares no length: it is counted.
    probe.seconds = reader->countRemainingSeconds();
    // A read error comes before the "no sound" case, since it explains a count of zero better.
    if (!reader->readError().isEmpty())
        probe.problem = clause(reader->readError());
    else if (probe.seconds <= 0)
        probe.problem = QStringLiteral("it holds no sound");
    return probe;
}

QString failureSentence(const QString& fileName, const QString& problem)
{
    // Both values go into one arg() call, so a "%2" inside the file name stays as text and is not
    // replaced.
    return QStringLiteral("Couldn't import \u201c%1\u201d: %2.").arg(fileName, problem);
}

QString copyName(const QUuid& meetingId, const QString& fileName)
{
    const QString prefix = uuidText(meetingId) + u'_';
    // Counted in UTF-8 bytes, as the limit is, not in characters. A 37-byte prefix leaves 218.
    const qsizetype room = kMaxFileNameBytes - prefix.toUtf8().size();
    if (fileName.toUtf8().size() <= room)
        return prefix + fileName;
    // The extension stays (when it is a short one), the stem is cut between characters.
    const QString suffix = QFileInfo(fileName).suffix();
    // A suffix over 16 characters is more likely text after a dot in a title; it stays in the stem
    // and may be cut.
    const QString extension = !suffix.isEmpty() && suffix.size() <= 16 ? u'.' + suffix : QString();
    const QString stem = fileName.left(fileName.size() - extension.size());
    // The extension's bytes are taken off first: with 218 bytes of room and ".m4a", the stem gets
    // at most 214.
    qsizetype bytes = extension.toUtf8().size();
    QString kept;
    // Whole clusters keep a letter together with its combining accents. The first one that does
    // not fit ends the loop, so the result is an unbroken beginning of the stem.
    for (const QStringView cluster : text::graphemeClusters(stem)) {
        const qsizetype size = cluster.toUtf8().size();
        if (bytes + size > room)
            break;
        bytes += size;
        kept += cluster;
    }
    return prefix + kept + extension;
}

} // namespace corvinta::importing
