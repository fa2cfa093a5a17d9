/*
 * Picks the large or small speech model from the computer's memory and cores, checks variant
 * names, and builds the paths where a variant's files lie below the download root.
 */
#include "SpeechVariants.h"

#include "CpuBudget.h"
#include "ModelCatalogue.h"
#include "ModelPaths.h"

#include <QRegularExpression>
#include <unistd.h>

namespace corvinta::speech {

QString recommendedVariant(std::uint64_t memoryBytes, unsigned cores)
{
    // 15 * 512 MiB is 7680 MiB. The system reports somewhat less memory than is installed, so an 8
    // GiB machine can still reach this.
    constexpr std::uint64_t eightGigabytes = std::uint64_t(15) * 512 * 1024 * 1024; // 7.5 GiB
    if (memoryBytes >= eightGigabytes && cores >= 4)
        return ModelCatalogue::largeSpeechVariant();
    return ModelCatalogue::smallSpeechVariant();
}

QString recommendedVariantForThisComputer()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf() gives -1 on failure; memory then counts as 0, which selects the small variant.
    const std::uint64_t memory =
        pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    return recommendedVariant(memory, unsigned(compute::usableCoreCount()));
}

bool isSafeVariantName(const QString& variant)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+$"));
    // The pattern lets dots through, so the two names that mean a folder itself and its parent are
    // refused separately.
    return !variant.isEmpty() && variant != u"." && variant != u".." && allowed.match(variant).hasMatch();
}

QString variantFileName(const QString& variant)
{
    return ModelCatalogue::speechFileName(variant);
}

QString variantFolder(const QString& downloadRoot, const QString& variant)
{
    // Nothing is put between root and "models/", so downloadRoot must end with a slash.
    return downloadRoot + QStringLiteral("models/") + ModelCatalogue::speechRepoId() + QStringLiteral("/") +
           variant;
}

QString variantModelFile(const QString& downloadRoot, const QString& variant)
{
    return variantFolder(downloadRoot, variant) + QStringLiteral("/") + variantFileName(variant);
}

} // namespace corvinta::speech
