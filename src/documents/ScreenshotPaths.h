#pragma once
// Image markers in a visual walk document name files by absolute path, and the text around them
// comes from a language model. Files are therefore only shown or embedded when they lie inside
// the meeting's own screenshot folder (DataFolder::screenshots()).
#include <QString>

namespace corvinta {

// Text check, no file-system access: both absolute, and the cleaned path lies strictly below the
// cleaned folder ("..", "." and doubled slashes resolved first). An empty folder admits nothing.
bool isPathInsideFolder(const QString& path, const QString& folder);

// The same check on the resolved locations (symbolic links followed); the file must exist and
// be a regular file. For code about to read the file.
bool isExistingFileInsideFolder(const QString& path, const QString& folder);

} // namespace corvinta
