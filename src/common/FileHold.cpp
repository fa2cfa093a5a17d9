#include "FileHold.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace corvinta {

FileHold FileHold::create(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return {};
    }
    return FileHold(fd);
}

FileHold FileHold::onDescriptor(int fd)
{
    // A descriptor of its own on the same open file: the lock stays when `fd` is closed.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return {};
    // Waits out a look of isHeld(), which locks for a moment only.
    int locked;
    do
        locked = ::flock(own, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(own);
        return {};
    }
    return FileHold(own);
}

FileHold::~FileHold()
{
    release();
}

FileHold::FileHold(FileHold&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileHold& FileHold::operator=(FileHold&& other) noexcept
{
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

void FileHold::release()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // ends the lock
    m_fd = -1;
}

bool FileHold::isHeld(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A lock of our own on another descriptor: flock() locks belong to the open file, so a hold
    // of this process refuses it as well.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace corvinta
