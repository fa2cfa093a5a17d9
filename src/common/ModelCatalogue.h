#pragma once
// The one place that names the three on-device models: their model-hub repositories, the files
// fetched from each (shell wildcards over the repository's file paths) and their archives in
// the model archive store. Every loader, the model manager and the screens read them here.
#include <QString>
#include <QStringList>

namespace corvinta::ModelCatalogue {

// Speech: the ggml Whisper variants, one folder per variant below the repository's folder.
inline QString speechRepoId()
{
    return QStringLiteral("ggerganov/whisper.cpp");
}
// The speech record's id: the engine picks the variant.
inline QString speechAutoId()
{
    return QStringLiteral("auto");
}
inline QString largeSpeechVariant()
{
    return QStringLiteral("large-v3-turbo-q5_0");
}
inline QString smallSpeechVariant()
{
    return QStringLiteral("small-q5_1");
}
inline QString speechFileName(const QString& variant)
{
    return QStringLiteral("ggml-") + variant + QStringLiteral(".bin");
}
inline QString speechArchivePath(const QString& variant)
{
    return QStringLiteral("/whisper-") + variant + QStringLiteral(".zip");
}

// Text: Qwen3 4B, 4-bit.
inline QString textRepoId()
{
    return QStringLiteral("Qwen/Qwen3-4B-GGUF");
}
inline QStringList textFilePatterns()
{
    return {QStringLiteral("*Q4_K_M.gguf")};
}
inline QString textArchivePath()
{
    return QStringLiteral("/qwen3-4b-4bit.zip");
}

// Vision: Qwen3-VL 4B, 4-bit, with its F16 vision projector.
inline QString visionRepoId()
{
    return QStringLiteral("Qwen/Qwen3-VL-4B-Instruct-GGUF");
}
inline QString visionProjectorPrefix()
{
    return QStringLiteral("mmproj-");
}
inline QStringList visionFilePatterns()
{
    return {QStringLiteral("*Q4_K_M.gguf"), QStringLiteral("mmproj-*F16.gguf")};
}
inline QString visionArchivePath()
{
    return QStringLiteral("/qwen3-vl-4b-4bit.zip");
}

} // namespace corvinta::ModelCatalogue
