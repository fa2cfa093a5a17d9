/*
 * Composes locations as text from one root: folders and single files go through part(), and a
 * meeting's screenshot folder adds its id.
 */
#include "DataFolder.h"

#include "RecordIds.h"

#include <QDir>
#include <QStandardPaths>

namespace corvinta {

// Cleaning lets "/a/b/" and "/a//b" compare equal.
DataFolder::DataFolder(const QString& root) : m_root(root.isEmpty() ? QString() : QDir::cleanPath(root)) {}

DataFolder DataFolder::standard()
{
    return DataFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                      QStringLiteral("/Corvinta"));
}

QString DataFolder::part(QStringView name) const
{
    // Joined to an empty root, the name would become a path at the file system's top, such as
    // "/meetings".
    return m_root.isEmpty() ? QString() : m_root + u'/' + name.toString();
}

QString DataFolder::meetings() const
{
    return part(u"meetings");
}
QString DataFolder::recordings() const
{
    return part(u"recordings");
}
QString DataFolder::screenshotsRoot() const
{
    return part(u"screenshots");
}

QString DataFolder::screenshots(const QUuid& meetingId) const
{
    return m_root.isEmpty() ? QString() : screenshotsRoot() + u'/' + uuidText(meetingId);
}

QString DataFolder::file(QStringView name) const
{
    return part(name);
}

} // namespace corvinta
