#pragma once
// What a recording captures. The raw values are also the labels of the mode picker.
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace corvinta {

namespace CaptureModes {
Q_NAMESPACE
enum class CaptureMode {
    systemAudio, // "System Audio", the default: the computer's sound plus the microphone, one M4A file
    microphone,  // "Microphone": the microphone alone, one CAF file
};
Q_ENUM_NS(CaptureMode)
} // namespace CaptureModes
using CaptureMode = CaptureModes::CaptureMode;

// In picker order.
QList<CaptureMode> allCaptureModes();
QString captureModeRawValue(CaptureMode mode);
// Exact, case-sensitive match of a raw value; none for any other text.
std::optional<CaptureMode> captureModeFromRawValue(QStringView rawValue);

} // namespace corvinta
