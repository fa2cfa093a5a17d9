#pragma once
// The application data folder and where each kind of file lives in it:
//   <root>/meetings/<UUID>.json   one meeting each
//   <root>/recordings/            the recordings and their hidden working files
//   <root>/screenshots/<UUID>/    a meeting's screenshots
//   <root>/<name>                 the single files: notes.json, user_profile.json, the models'
//                                 state and measured rates, the assistant's sessions
// main() makes the one folder of a run (standard()) and hands it to the application state,
// which hands it to every service that keeps files there; a test makes one on a temporary folder:
//   const corvinta::DataFolder folder = corvinta::DataFolder::standard();
//   MeetingStore store(folder, documents);
// A plain value: it only names locations and creates nothing; whoever writes a part makes it.
// Any thread.
#include <QString>
#include <QUuid>

namespace corvinta {

class DataFolder
{
public:
    // No folder: every location is empty. The application state refuses it.
    DataFolder() = default;
    // root: an absolute folder path (cleaned; a trailing slash is dropped).
    explicit DataFolder(const QString& root);

    // "Corvinta" under $XDG_DATA_HOME (~/.local/share by default): the user's folder.
    static DataFolder standard();

    bool isEmpty() const { return m_root.isEmpty(); }
    QString root() const { return m_root; }
    QString meetings() const;
    QString recordings() const;
    // The folder of every meeting's screenshot folder.
    QString screenshotsRoot() const;
    // A meeting's own screenshot folder: the id as upper-case text below screenshotsRoot().
    QString screenshots(const QUuid& meetingId) const;
    // A file directly in the folder, for example file(u"notes.json").
    QString file(QStringView name) const;

    friend bool operator==(const DataFolder&, const DataFolder&) = default;

private:
    QString part(QStringView name) const;

    QString m_root;
};

} // namespace corvinta
