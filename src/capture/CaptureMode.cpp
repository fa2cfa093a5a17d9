/*
 * Maps capture modes to their raw text and back; captureModeRawValue() holds the only table, and
 * the reverse lookup walks allCaptureModes(), so a mode left out of that list would not parse
 * back.
 */
#include "CaptureMode.h"

namespace corvinta {

QList<CaptureMode> allCaptureModes()
{
    return {CaptureMode::systemAudio, CaptureMode::microphone};
}

QString captureModeRawValue(CaptureMode mode)
{
    switch (mode) {
    case CaptureMode::systemAudio:
        return QStringLiteral("System Audio");
    case CaptureMode::microphone:
        return QStringLiteral("Microphone");
    }
    return {};
}

std::optional<CaptureMode> captureModeFromRawValue(QStringView rawValue)
{
    for (CaptureMode mode : allCaptureModes())
        if (captureModeRawValue(mode) == rawValue)
            return mode;
    return std::nullopt;
}

} // namespace corvinta
