#pragma once
// A hold on a file by the process that writes it: a lock on the file itself (flock), taken when
// the file is made and kept while it is written. Another process, or another part of this one,
// that comes upon the file (a start-up's clean-up of what a crash left) asks isHeld() and leaves
// a held file alone. The lock ends with the hold, or with the process however it ends.
//
//   FileHold hold = FileHold::create(path);      // the file exists and is held
//   ... write the file, under any descriptor ...
//   if (FileHold::isHeld(path)) { /* its writer is still at it */ }
//
// A hold belongs to one thread at a time; isHeld() may be called from any thread. The lock is on
// the file, not its name: a held file keeps its hold when it is renamed.
#include <QString>

namespace corvinta {

class FileHold
{
public:
    FileHold() = default;
    // Creates the file when it is missing (empty), opens it and locks it. An empty hold when the
    // file cannot be made or is held already.
    static FileHold create(const QString& path);
    // Holds the file open on `fd` (a file just made with O_EXCL, say) for as long as the hold
    // lives, the descriptor's own closing aside (it waits while another holder has it). An empty
    // hold when it cannot be locked.
    static FileHold onDescriptor(int fd);
    ~FileHold();
    FileHold(FileHold&& other) noexcept;
    FileHold& operator=(FileHold&& other) noexcept;
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

    bool isValid() const { return m_fd >= 0; }
    void release();

    // Whether a writer holds the file. False for a missing file.
    static bool isHeld(const QString& path);

private:
    explicit FileHold(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

} // namespace corvinta
