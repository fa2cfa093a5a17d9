#pragma once
// The ggml Whisper variants and where their files live below the model folder root:
//   <root>models/ggerganov/whisper.cpp/<variant>/ggml-<variant>.bin
// (one folder per variant, which is what ModelPaths::isWhisperDownloaded() looks for).
// Pure functions, safe from any thread.
#include <QString>
#include <cstdint>

namespace corvinta::speech {

// The large variant with at least 8 GB of memory and 4 cores, otherwise the small one. The
// memory figure is the kernel's total, which on an 8 GB computer is a few hundred megabytes
// short of 8 GiB; 7.5 GiB counts as 8 GB.
QString recommendedVariant(std::uint64_t memoryBytes, unsigned cores);

// The same for this computer (physical memory from sysconf, logical cores).
QString recommendedVariantForThisComputer();

// A variant name that stays inside its folder: letters, digits, '.', '-', '_', not "." or "..".
bool isSafeVariantName(const QString& variant);

// "ggml-" + variant + ".bin".
QString variantFileName(const QString& variant);

// The variant's folder and model file below a model folder root ending in "/".
QString variantFolder(const QString& downloadRoot, const QString& variant);
QString variantModelFile(const QString& downloadRoot, const QString& variant);

} // namespace corvinta::speech
