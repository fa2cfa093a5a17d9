#pragma once
// Where the on-device models live: ~/.corvinta/models, one folder per model repository id
// (an id with an owner part gives two folder levels). Every model download lands below base().
// Stateless apart from the root, computed once per run; safe from any thread.
#include <QString>

namespace corvinta::ModelPaths {

// "~/.corvinta/" with a trailing slash; created on first use (failures ignored).
QString base();

// base + "models/" + the speech repository id; created on every read.
QString whisperParentDir();

// base + "models/" + repoId; created on every call. Only call it with ids that pass isSafeRepoId().
QString modelDir(const QString& repoId);

// A download's temporary file or folder: "<name>.part" (a file still arriving) and the
// ".corvinta-…" archives and unpack folders of the archive store. They never make a model count
// as present.
bool isTemporaryName(const QString& name);

// Whether some variant folder below the speech parent folder holds at least one entry that is
// not temporary.
bool isWhisperDownloaded();

// Whether the model folder of repoId holds any entry that is not temporary (hidden files count).
bool isDownloaded(const QString& repoId);

// Deletes base + "models" with everything in it; the root stays.
void clearModelCache();

// A repository id that stays inside the model folder: one or two non-empty components of
// letters, digits, '-', '_' and '.', never "." or "..", no absolute part.
bool isSafeRepoId(const QString& repoId);

} // namespace corvinta::ModelPaths
