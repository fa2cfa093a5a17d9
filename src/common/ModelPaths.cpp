/*
 * Builds the model folder paths below the home directory and tells from the disk whether a model
 * is present. The directory getters create what they return, while the presence checks create no
 * model folder. Presence means at least one entry that is not temporary, not that the files are
 * complete or readable.
 */
#include "ModelPaths.h"

#include "Log.h"
#include "ModelCatalogue.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace corvinta::ModelPaths {

namespace {
// Whether a folder holds an entry that is not a download's temporary file.
bool hasAnyEntry(const QString& dir)
{
    QDir d(dir);
    if (!d.exists())
        return false;
    // Subfolders count as entries too, even empty ones.
    const QStringList entries =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(entries.cbegin(), entries.cend(),
                       [](const QString& name) { return !isTemporaryName(name); });
}
} // namespace

bool isTemporaryName(const QString& name)
{
    return name.endsWith(QStringLiteral(".part")) || name.startsWith(QStringLiteral(".corvinta-"));
}

QString base()
{
    // The static runs this once, even when several threads arrive together.
    static const QString root = [] {
        const QString path = QDir::homePath() + QStringLiteral("/.corvinta/");
        QDir().mkpath(path);
        return path;
    }();
    return root;
}

QString whisperParentDir()
{
    const QString dir = base() + QStringLiteral("models/") + ModelCatalogue::speechRepoId();
    QDir().mkpath(dir);
    return dir;
}

QString modelDir(const QString& repoId)
{
    const QString dir = base() + QStringLiteral("models/") + repoId;
    QDir().mkpath(dir);
    return dir;
}

bool isWhisperDownloaded()
{
    QDir parent(base() + QStringLiteral("models/") + ModelCatalogue::speechRepoId());
    if (!parent.exists())
        return false;
    const auto entries = parent.entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // The folder's own name is tested as well, so an archive's unpack folder does not count
        // however full it is. Loose files beside the variant folders are not listed at all.
        if (!isTemporaryName(entry.fileName()) && hasAnyEntry(entry.absoluteFilePath()))
            return true;
    }
    return false;
}

bool isDownloaded(const QString& repoId)
{
    // Refused before a path is built, so an id such as "../x" is not looked up outside the models
    // folder.
    if (!isSafeRepoId(repoId))
        return false;
    return hasAnyEntry(base() + QStringLiteral("models/") + repoId);
}

void clearModelCache()
{
    QDir models(base() + QStringLiteral("models"));
    // A missing folder counts as cleared. Removal goes on past a file it cannot delete, so a
    // failure can leave the cache partly emptied.
    if (!models.exists() || models.removeRecursively()) {
        logLine(u"ModelPaths", QStringLiteral("✅ Model cache cleared"));
        return;
    }
    logLine(u"ModelPaths",
            QStringLiteral("⚠️ Could not clear model cache: some files could not be removed"));
}

bool isSafeRepoId(const QString& repoId)
{
    static const QRegularExpression component(QStringLiteral("^[A-Za-z0-9._-]+$"));
    if (repoId.isEmpty() || repoId.startsWith(u'/') || repoId.contains(u'\\'))
        return false;
    if (repoId == u"auto")
        return true;
    // Empty parts are kept by the split, so "a/" and "a//b" are both refused.
    const QStringList parts = repoId.split(u'/');
    if (parts.size() > 2)
        return false;
    for (const QString& part : parts) {
        // The pattern allows dots, so "." and ".." need their own test: "owner/.." would lead back
        // to the models folder itself.
        if (part.isEmpty() || part == u"." || part == u".." || !component.match(part).hasMatch())
            return false;
    }
    return true;
}

} // namespace corvinta::ModelPaths
