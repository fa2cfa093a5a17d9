/*
 * Turns recording values into what the screens show: texts, bar geometry, menu and chip lists, and
 * the windows offered for capture. The functions work from their arguments alone; the one thing
 * kept between calls is the list of error prefixes, built on first use. Both clocks cut seconds
 * through wholeSeconds(), and both waveforms pick their levels through newestLevelIndices(), so a
 * change in either helper shows in two places.
 */
#include "RecordingFormat.h"

#include "AudioRecordingError.h"

#include <algorithm>
#include <cmath>

namespace corvinta {

namespace recording {

namespace {
long long wholeSeconds(double seconds)
{
    // Tested before the cast, because converting NaN or infinity to an integer is undefined.
    // Fractions are cut, not rounded: 59.9 gives 59.
    if (!std::isfinite(seconds) || seconds < 0)
        return 0;
    return static_cast<long long>(seconds);
}
QString twoDigits(long long value)
{
    return QString::number(value).rightJustified(2, u'0');
}
} // namespace

QString formattedDuration(double seconds)
{
    const long long s = wholeSeconds(seconds);
    // For 3725.8 seconds s is 3725, this part is "02:05" and the result "1:02:05".
    const QString minutesAndSeconds = twoDigits((s % 3600) / 60) + u':' + twoDigits(s % 60);
    if (s < 3600)
        return minutesAndSeconds;
    return QString::number(s / 3600) + u':' + minutesAndSeconds;
}

QString timerText(double seconds)
{
    const long long s = wholeSeconds(seconds);
    // The minutes run on past the hour: 3725 seconds read "62:05".
    return QString::number(s / 60) + u':' + twoDigits(s % 60);
}

QString statusText(bool isRecording, bool isPaused, CaptureMode mode)
{
    if (!isRecording)
        return QStringLiteral("Choose a source and start recording");
    if (isPaused)
        return QStringLiteral("Paused");
    if (mode == CaptureMode::microphone)
        return QStringLiteral("Recording microphone…");
    return QStringLiteral("Capturing system audio…");
}

QList<int> newestLevelIndices(int levelCount, int barCount)
{
    QList<int> indices;
    const int bars = std::max(1, barCount);
    indices.reserve(bars);
    for (int i = 0; i < bars; ++i) {
        // Five levels on three bars give 2, 3, 4; two levels on four bars give 0, 1, 1, 1.
        if (levelCount <= 0)
            indices.append(-1);
        else if (levelCount >= bars)
            indices.append(levelCount - bars + i);
        else
            indices.append(std::min(i, levelCount - 1));
    }
    return indices;
}

QList<WaveformBar> waveformBars(const QList<float>& levels, int barCount, QSizeF size)
{
    const int bars = std::max(1, barCount);
    const double slot = size.width() / bars;
    // Leaves a gap of 2 between bars, but keeps a width of 1 when the slots get too narrow for it.
    const double barWidth = slot - 2 > 1 ? slot - 2 : 1;
    const double mid = size.height() / 2;
    QList<WaveformBar> result;
    result.reserve(bars);
    const QList<int> indices = newestLevelIndices(int(levels.size()), bars);
    for (int i = 0; i < bars; ++i) {
        // A negative index means there are no levels. On a row 120 high, level 0.5 gives a half
        // height of 54, and levels above about 0.56 fill the row.
        const double level = indices[i] < 0 ? 0.02 : std::clamp(double(levels[indices[i]]), 0.0, 1.0);
        // Never taller than the row, never thinner than 4 points (where the row allows it).
        const double half = std::min(std::max(mid * level * 1.8, 2.0), mid);
        WaveformBar bar;
        bar.rect = QRectF(slot * i + 1, mid - half, barWidth, 2 * half);
        // Held to half the bar's shorter side, so that the rounded corners cannot overlap on short
        // or narrow bars.
        bar.cornerRadius = std::min(slot / 3, std::min(barWidth, 2 * half) / 2);
        bar.opacity = level * 0.7 + 0.3;
        result.append(bar);
    }
    return result;
}

double liveBarHeight(const QList<float>& levels, bool isPaused, int bars, int index, double t)
{
    if (isPaused)
        return 3;
    // An idle wave between 0 and 18; the 0.9 per index shifts each bar's phase against its
    // neighbour, so the crest travels along the row.
    const double base = (std::sin(4.5 * t + 0.9 * index) + 1) * 0.5 * 18;
    if (levels.isEmpty())
        return std::max(base, 3.0);
    const QList<int> indices = newestLevelIndices(int(levels.size()), bars);
    // The index list has at least one entry even for a zero bar count, so the clamp's upper bound
    // is never negative. An index out of range takes the nearest bar's level.
    const int k = indices.value(std::clamp(index, 0, int(indices.size()) - 1));
    const double level = double(levels[k]);
    // The idle wave counts for 30 percent and the level for 70: base 9 with level 0.5 gives 2.7 +
    // 7.7 = 10.4. Base 18 with level 1 gives 20.8 and is cut to 20.
    return std::max(std::min(base * 0.3 + level * 22 * 0.7, 20.0), 3.0);
}

QList<MicMenuItem> micMenuItems(const QList<AudioInputDevice>& devices)
{
    QList<MicMenuItem> items;
    items.append({MicMenuItem::Kind::SystemDefault, QStringLiteral("System Default"), {}});
    // The divider goes in with the devices, so an empty list does not leave two dividers in a row.
    if (!devices.isEmpty()) {
        items.append({MicMenuItem::Kind::Divider, {}, {}});
        for (const AudioInputDevice& device : devices)
            items.append({MicMenuItem::Kind::Device, device.localizedName, device.uniqueID});
    }
    items.append({MicMenuItem::Kind::Divider, {}, {}});
    items.append({MicMenuItem::Kind::Refresh, QStringLiteral("Refresh Devices"), {}});
    return items;
}

QString micMenuLabel(const QList<AudioInputDevice>& devices, const std::optional<QString>& selectedID)
{
    if (selectedID) {
        for (const AudioInputDevice& device : devices) {
            if (device.uniqueID == *selectedID)
                return device.localizedName;
        }
    }
    return QStringLiteral("System Default");
}

QList<DeviceChip> deviceChips(CaptureMode mode, const QString& inputName, const QString& outputName)
{
    QList<DeviceChip> chips;
    if (mode == CaptureMode::systemAudio) {
        chips.append({QStringLiteral("speaker.wave.3.fill"), QStringLiteral("System audio"),
                      outputName.isEmpty() ? QStringLiteral("Default output") : outputName});
    }
    chips.append({QStringLiteral("mic.fill"), QStringLiteral("Microphone"),
                  inputName.isEmpty() ? QStringLiteral("Default input") : inputName});
    return chips;
}

QString screenPillText(int capturedCount)
{
    return QStringLiteral("Screen • ") + QString::number(capturedCount) + QStringLiteral(" frame") +
           (capturedCount == 1 ? QString() : QStringLiteral("s"));
}

bool isAudioCaptureError(const QString& message)
{
    // The leading sentence of each recorder failure that a sound settings tool can mend.
    static const QList<QString> prefixes = [] {
        QList<QString> list;
        for (const AudioRecordingError& error :
             {AudioRecordingError::engineStartFailed({}), AudioRecordingError::noInputDevice(),
              AudioRecordingError::noOutputMonitor()}) {
            const QString text = error.errorDescription();
            // Matching on the first sentence lets a message whose later text differs still count.
            // A text with no full stop, or with one at its very start, is used whole.
            const qsizetype end = text.indexOf(u'.');
            list.append(end > 0 ? text.left(end) : text);
        }
        return list;
    }();
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const QString& prefix) { return message.startsWith(prefix); });
}

QList<PickerWindow> filteredWindows(const QList<PickerWindow>& windows, const QString& ownClassName)
{
    QList<PickerWindow> kept;
    for (const PickerWindow& window : windows) {
        if (!window.frame || window.frame->width() <= 200 || window.frame->height() <= 120)
            continue;
        if (window.info.className.compare(ownClassName, Qt::CaseInsensitive) == 0)
            continue;
        kept.append(window);
        // The limit counts windows kept, not windows examined, so rejected ones do not use up
        // places.
        if (kept.size() == 12)
            break;
    }
    return kept;
}

QString windowApplicationName(const WindowInfo& window)
{
    return window.className;
}

QString windowTitle(const WindowInfo& window)
{
    if (!window.title.isEmpty())
        return window.title;
    if (!window.className.isEmpty())
        return window.className;
    return QStringLiteral("Window");
}

} // namespace recording

} // namespace corvinta
