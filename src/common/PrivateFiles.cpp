/*
 * Clears group and other permissions: for new files through the process's umask, for existing ones
 * by walking the tree with a callback that counts its changes in a per-thread variable.
 */
#include "PrivateFiles.h"

#include <QFile>
#include <ftw.h>
#include <sys/stat.h>

namespace corvinta::privatefiles {

namespace {

thread_local int g_changed = 0;

int tighten(const char* path, const struct stat* status, int kind, struct FTW*)
{
    if (kind == FTW_SL || kind == FTW_SLN || kind == FTW_NS)
        return 0;
    const mode_t mode = status->st_mode & 07777;
    if ((mode & 077) == 0)
        return 0;
    // A file of 0644 becomes 0600, a folder of 0755 becomes 0700; a folder also gains any owner
    // bit it lacked.
    const mode_t wanted = S_ISDIR(status->st_mode) ? (mode & 0700) | 0700 : mode & 0700;
    if (::chmod(path, wanted) == 0)
        ++g_changed;
    return 0;
}

} // namespace

void restrictNewFiles()
{
    ::umask(077);
}

int tightenTree(const QString& root)
{
    if (root.isEmpty())
        return 0;
    // The count is per thread: walks on two threads do not mix.
    g_changed = 0;
    ::nftw(QFile::encodeName(root).constData(), tighten, 32, FTW_PHYS);
    return g_changed;
}

} // namespace corvinta::privatefiles
