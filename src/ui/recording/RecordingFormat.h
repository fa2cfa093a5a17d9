#pragma once
// The recording screens' rules that are more than a binding: the clock texts, the geometry of
// both waveforms, the microphone menu, the device bar, the screen pill and the screen
// picker's window list. Plain functions of their inputs, so the screens and the tests share
// them.
//
//   QString clock = recording::formattedDuration(audio.recordingDuration());   // "05:07"
//   QList<recording::WaveformBar> bars = recording::waveformBars(levels, 80, QSizeF(600, 120));
#include "AudioRecordingService.h"
#include "CaptureMode.h"
#include "WindowInfo.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace corvinta {

namespace recording {

// The recording screen's clock: "%02d:%02d" below one hour, "%d:%02d:%02d" from one hour, of
// the whole seconds (truncated); a negative or non-finite duration reads 00:00.
QString formattedDuration(double seconds);
// The floating panel's timer: "%d:%02d" of whole minutes (not wrapped at 60) and seconds;
// negative or non-finite reads 0:00.
QString timerText(double seconds);
// The line under the clock.
QString statusText(bool isRecording, bool isPaused, CaptureMode mode);

// One bar of the recording screen's waveform, in the canvas's coordinates.
struct WaveformBar
{
    QRectF rect;
    double cornerRadius = 0;
    double opacity = 1;
};
// The bars for `levels` (oldest first) on a canvas of `size`. With at least `barCount` levels
// the bars show the newest `barCount`, the newest at the right; with fewer, bar i shows level
// i and the later bars repeat the newest; with none, every bar is at level 0.02. A bar is at
// least 4 high and never leaves the canvas.
QList<WaveformBar> waveformBars(const QList<float>& levels, int barCount, QSizeF size);
// Which level each bar of a waveform of `barCount` bars shows (-1: none, the empty list):
// the newest `barCount` levels, or with fewer levels each in turn and then the newest again.
QList<int> newestLevelIndices(int levelCount, int barCount);

// The floating panel's live waveform: the height in points of bar `index` at time `t`
// (seconds) for `levels` (oldest first), between 3 and 20.
double liveBarHeight(const QList<float>& levels, bool isPaused, int bars, int index, double t);

// The microphone menu, top to bottom.
struct MicMenuItem
{
    enum class Kind { SystemDefault, Divider, Device, Refresh };
    Kind kind = Kind::Divider;
    QString title;
    QString deviceID; // Device: the unique id the choice stores
    bool operator==(const MicMenuItem&) const = default;
};
QList<MicMenuItem> micMenuItems(const QList<AudioInputDevice>& devices);
// The menu's label: the chosen device's name, or "System Default" when none is chosen or the
// chosen one is not listed.
QString micMenuLabel(const QList<AudioInputDevice>& devices, const std::optional<QString>& selectedID);

// One chip of the device status bar.
struct DeviceChip
{
    QString icon;
    QString label;
    QString detail;
    bool operator==(const DeviceChip&) const = default;
};
// System audio: the output chip, then the microphone chip; microphone: the microphone chip.
QList<DeviceChip> deviceChips(CaptureMode mode, const QString& inputName, const QString& outputName);

// "Screen • 1 frame", "Screen • 2 frames".
QString screenPillText(int capturedCount);

// Whether a start failure is one the desktop's sound settings can help with: no microphone,
// no sound output, or the capture failing to start.
bool isAudioCaptureError(const QString& message);

// A window the screen picker may offer.
struct PickerWindow
{
    WindowInfo info;
    std::optional<QRect> frame; // none: not on screen
};
// The windows that get tiles, in the listed order: on screen, wider than 200 and taller than
// 120, not of this application (its window class `ownClassName`, in any case; an absent class
// on both sides counts as the same), at most 12.
QList<PickerWindow> filteredWindows(const QList<PickerWindow>& windows, const QString& ownClassName);
// The window's title; else its application's name; else "Window".
QString windowTitle(const WindowInfo& window);
// The application's name of a window: its class name, empty when it has none.
QString windowApplicationName(const WindowInfo& window);

} // namespace recording

} // namespace corvinta
