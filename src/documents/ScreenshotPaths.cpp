/*
 * Decides whether a path lies below a folder, first by text alone, then again on the resolved
 * locations.
 */
#include "ScreenshotPaths.h"

#include <QDir>
#include <QFileInfo>

namespace corvinta {

bool isPathInsideFolder(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty() || !QDir::isAbsolutePath(path) || !QDir::isAbsolutePath(folder))
        return false;
    QString base = QDir::cleanPath(folder);
    // Without the closing slash, "/a/shots" would also admit "/a/shots2/x.jpg"; the root "/"
    // already has one.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString cleaned = QDir::cleanPath(path);
    return cleaned.startsWith(base) && cleaned.size() > base.size();
}

bool isExistingFileInsideFolder(const QString& path, const QString& folder)
{
    if (!isPathInsideFolder(path, folder))
        return false;
    const QFileInfo file(path);
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    const QString resolvedFile = file.canonicalFilePath();
    // canonicalFilePath() is empty for anything that does not exist.
    if (resolvedFolder.isEmpty() || resolvedFile.isEmpty() || !QFileInfo(resolvedFile).isFile())
        return false;
    // A link in the folder that points outside passes the first check but fails here.
    return isPathInsideFolder(resolvedFile, resolvedFolder);
}

} // namespace corvinta
