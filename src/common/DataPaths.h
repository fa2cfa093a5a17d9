#pragma once
// The application data folder: "Corvinta" under $XDG_DATA_HOME (~/.local/share by default).
// It holds the meetings, notes, profile, model state, chat sessions, screenshots and recordings.
#include <QString>

namespace corvinta {

// The folder, created with its parents when missing (a failure to create it is ignored).
QString appDataDir();

// A file or folder inside the data folder, for example appDataPath(u"notes.json").
QString appDataPath(QStringView name);

} // namespace corvinta
