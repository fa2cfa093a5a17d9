#pragma once
// Which sections an export holds. A flag only permits a section: it is written when the flag is
// on and the meeting has content for it. Title, metadata and footer are always written.
#include <QMetaType>
#include <QObject>

namespace corvinta {

struct ExportOptions
{
    Q_GADGET
    Q_PROPERTY(bool includeBriefSummary MEMBER includeBriefSummary)
    Q_PROPERTY(bool includeMeetingNotes MEMBER includeMeetingNotes)
    Q_PROPERTY(bool includeTranscript MEMBER includeTranscript)
    Q_PROPERTY(bool includeUserNotes MEMBER includeUserNotes)
    Q_PROPERTY(bool includeScreenshots MEMBER includeScreenshots)
    Q_PROPERTY(bool includeVisualWalk MEMBER includeVisualWalk)
public:
    bool includeBriefSummary = true;
    bool includeMeetingNotes = true;
    bool includeTranscript = false;
    bool includeUserNotes = true;
    bool includeScreenshots = true;
    bool includeVisualWalk = true;

    static ExportOptions allOff() { return {false, false, false, false, false, false}; }
    static ExportOptions allOn() { return {true, true, true, true, true, true}; }
    bool operator==(const ExportOptions&) const = default;
};

} // namespace corvinta

Q_DECLARE_METATYPE(corvinta::ExportOptions)
