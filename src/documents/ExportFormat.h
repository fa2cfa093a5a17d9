#pragma once
// The two formats a meeting exports to; the text is also what the format choice shows.
#include <QString>
#include <array>

namespace corvinta {

enum class ExportFormat { Pdf, Markdown };

inline constexpr std::array<ExportFormat, 2> kAllExportFormats{ExportFormat::Pdf, ExportFormat::Markdown};

inline QString exportFormatText(ExportFormat format)
{
    return format == ExportFormat::Pdf ? QStringLiteral("PDF") : QStringLiteral("Markdown");
}

// The file name extension, with its dot.
inline QString exportFormatExtension(ExportFormat format)
{
    return format == ExportFormat::Pdf ? QStringLiteral(".pdf") : QStringLiteral(".md");
}

} // namespace corvinta
