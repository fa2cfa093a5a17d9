#include "SnapshotFile.h"

#include <QDir>
#include <QFile>

namespace corvinta {

QString writeSnapshotFile(const QImage& image, const QString& folder, const QString& stem)
{
    if (image.isNull())
        return {};
    QDir().mkpath(folder);
    for (int n = 1; n < 1000; ++n) {
        const QString name = stem + (n == 1 ? QString() : u'_' + QString::number(n)) + QStringLiteral(".jpg");
        QFile file(folder + u'/' + name);
        // The name is claimed by creating the file: a look before the creation would let a
        // writer at the same moment take the name in between, failing this one.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            return {};
        }
        if (image.save(&file, "JPEG", 82) && file.flush())
            return name;
        file.remove();
        return {};
    }
    return {};
}

} // namespace corvinta
