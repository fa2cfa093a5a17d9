/*
 * Makes the data folder on each call, so appDataPath() creates it too, but not the file it names.
 */
#include "DataPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace corvinta {

QString appDataDir()
{
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvinta");
    QDir().mkpath(dir);
    return dir;
}

QString appDataPath(QStringView name) { return appDataDir() + u'/' + name.toString(); }

} // namespace corvinta
