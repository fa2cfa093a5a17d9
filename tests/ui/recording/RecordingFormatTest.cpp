// The recording screens' rules: both clocks, both waveforms' geometry, the microphone menu,
// the device bar per mode, the screen pill, which errors offer the sound settings, and the
// screen picker's window list.
#include "RecordingFormat.h"

#include "AudioRecordingError.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace corvinta;

using namespace recording;

namespace {

// One row holds a time and the text each formatter must give for it, so a single table checks both
// clocks against the same input.
struct ClockCase
{
    double seconds;
    const char* clock; // the recording screen
    const char* timer; // the floating panel
};

class Clocks : public testing::TestWithParam<ClockCase>
{
};

TEST_P(Clocks, FormatWholeSeconds)
{
    const ClockCase& c = GetParam();
    EXPECT_EQ(formattedDuration(c.seconds).toStdString(), c.clock);
    EXPECT_EQ(timerText(c.seconds).toStdString(), c.timer);
}

// The two clocks part at 3600 seconds. The recording screen adds an hour field there, while the
// panel keeps counting minutes: 3725.6 is 1:02:05 on one and 62:05 on the other, and 45296 is 754
// full minutes and 56 seconds. Negative, NaN and infinite times all read as zero.
INSTANTIATE_TEST_SUITE_P(
    Table, Clocks,
    testing::Values(ClockCase{0, "00:00", "0:00"}, ClockCase{59.9, "00:59", "0:59"},
                    ClockCase{60, "01:00", "1:00"}, ClockCase{307, "05:07", "5:07"},
                    ClockCase{3599, "59:59", "59:59"}, ClockCase{3599.99, "59:59", "59:59"},
                    ClockCase{3600, "1:00:00", "60:00"}, ClockCase{3725.6, "1:02:05", "62:05"},
                    ClockCase{36000, "10:00:00", "600:00"}, ClockCase{45296, "12:34:56", "754:56"},
                    ClockCase{-3, "00:00", "0:00"},
                    ClockCase{std::numeric_limits<double>::quiet_NaN(), "00:00", "0:00"},
                    ClockCase{std::numeric_limits<double>::infinity(), "00:00", "0:00"}));

// The first flag is whether a recording runs, the second whether it is paused. The first case sets
// paused without a recording and still expects the invitation to start, so the pause flag counts
// only during a recording. The mode changes the text only while recording unpaused.
TEST(StatusLine, FollowsStatePauseAndMode)
{
    EXPECT_EQ(statusText(false, true, CaptureMode::microphone),
              QStringLiteral("Choose a source and start recording"));
    EXPECT_EQ(statusText(true, true, CaptureMode::microphone), QStringLiteral("Paused"));
    EXPECT_EQ(statusText(true, false, CaptureMode::microphone), QStringLiteral("Recording microphone…"));
    EXPECT_EQ(statusText(true, false, CaptureMode::systemAudio), QStringLiteral("Capturing system audio…"));
}

QList<float> ramp(int count)
{
    QList<float> levels;
    for (int i = 0; i < count; ++i)
        levels.append(float(i) / 1000.0f);
    return levels;
}

// The expected list holds, for each bar from left to right, the index of the level it shows; -1
// stands for no level to show.
struct IndexCase
{
    int levels;
    int bars;
    std::vector<int> expected;
};

class NewestLevels : public testing::TestWithParam<IndexCase>
{
};

TEST_P(NewestLevels, BarsShowTheNewestLevels)
{
    const IndexCase& c = GetParam();
    // Copied into a std::vector so that both sides of the comparison have the same type.
    const QList<int> indices = newestLevelIndices(c.levels, c.bars);
    EXPECT_EQ(std::vector<int>(indices.begin(), indices.end()), c.expected);
}

// With more levels than bars the oldest are skipped: 7 levels on 5 bars start at 7 - 5 = 2. With
// fewer, the surplus bars on the right repeat the last index, so 3 levels on 5 bars give 0, 1, 2,
// 2, 2. Asking for 0 bars still yields one index, the newest.
INSTANTIATE_TEST_SUITE_P(Table, NewestLevels,
                         testing::Values(IndexCase{0, 3, {-1, -1, -1}}, IndexCase{1, 3, {0, 0, 0}},
                                         IndexCase{3, 5, {0, 1, 2, 2, 2}}, IndexCase{5, 5, {0, 1, 2, 3, 4}},
                                         IndexCase{7, 5, {2, 3, 4, 5, 6}},
                                         IndexCase{300, 5, {295, 296, 297, 298, 299}}, IndexCase{4, 0, {3}}));

TEST(WaveformGeometry, EmptyLevelsDrawFlatBarsAcrossTheRow)
{
    const QList<WaveformBar> bars = waveformBars({}, 80, QSizeF(800, 120));
    ASSERT_EQ(bars.size(), 80);
    for (int i = 0; i < 80; ++i) {
        EXPECT_DOUBLE_EQ(bars[i].rect.x(), 10.0 * i + 1);
        EXPECT_DOUBLE_EQ(bars[i].rect.width(), 8);
        EXPECT_NEAR(bars[i].rect.height(), 4.32, 1e-9);
        EXPECT_NEAR(bars[i].rect.center().y(), 60, 1e-9);
        EXPECT_NEAR(bars[i].opacity, 0.314, 1e-9);
    }
}

// Describes one bar out of a row of 80: the levels and row size that go in, the index of the bar
// looked at, and the height and opacity it must have.
struct BarCase
{
    const char* name;
    QList<float> levels;
    QSizeF size;
    int bar;
    double height;
    double opacity;
};

class WaveformBars : public testing::TestWithParam<BarCase>
{
};

// The selected bar is compared exactly, while the bounds are checked for the whole row, so a case
// also fails when some other bar sticks out.
TEST_P(WaveformBars, HeightAndOpacity)
{
    const BarCase& c = GetParam();
    const QList<WaveformBar> bars = waveformBars(c.levels, 80, c.size);
    // Stops here on a wrong count, since the next line indexes the list with the case's bar
    // number.
    ASSERT_EQ(bars.size(), 80);
    const WaveformBar& bar = bars[c.bar];
    EXPECT_NEAR(bar.rect.height(), c.height, 1e-6) << c.name;
    EXPECT_NEAR(bar.opacity, c.opacity, 1e-6) << c.name;
    // Every bar stays inside the row.
    for (const WaveformBar& each : bars) {
        EXPECT_GE(each.rect.top(), -1e-9) << c.name;
        EXPECT_LE(each.rect.bottom(), c.size.height() + 1e-9) << c.name;
        EXPECT_GE(each.rect.left(), 0) << c.name;
        EXPECT_LE(each.rect.right(), c.size.width() + 1e-9) << c.name;
    }
}

// The parentheses matter: they choose the constructor taking a count and a value, where braces
// would ask for a list of two elements.
QList<float> constant(int count, float level)
{
    return QList<float>(count, level);
}
// Only the last of 300 levels is loud. A bar reading 0.5 must therefore have reached index 299,
// and any other index gives silence.
QList<float> newestLoud()
{
    QList<float> levels = constant(300, 0.0f);
    levels.last() = 0.5f;
    return levels;
}

// The expected values follow height = level * 1.8 * row height, kept between 4 and the row height,
// and opacity = 0.3 + 0.7 * level. A level of 0.25 on a 120-point row gives 54 and 0.475. With no
// levels the 100-point row would get 0.02 * 180 = 3.6, which is raised to 4. In the last case
// 0.009 * 216 is about 1.9, so the height is at its floor and only the opacity shows which level
// was read.
INSTANTIATE_TEST_SUITE_P(Table, WaveformBars,
                         testing::Values(
                             // Half-height floor of 2 on a row under 111 high.
                             BarCase{"low row", {}, QSizeF(800, 100), 0, 4, 0.314},
                             // A full level would be 216 high: held to the 120-point row.
                             BarCase{"full level", constant(80, 1.0f), QSizeF(800, 120), 40, 120, 1.0},
                             BarCase{"half level", constant(80, 0.25f), QSizeF(800, 120), 0, 54, 0.475},
                             // Levels above 1 count as 1.
                             BarCase{"over full", constant(10, 3.0f), QSizeF(800, 120), 9, 120, 1.0},
                             // With 300 levels the last bar is the newest one, the first the 80th newest.
                             BarCase{"newest at the right", newestLoud(), QSizeF(800, 120), 79, 108, 0.65},
                             BarCase{"older at the left", newestLoud(), QSizeF(800, 120), 0, 4, 0.3},
                             // Ten levels: bars 10 and later repeat the newest.
                             BarCase{"few levels repeat the newest", ramp(10), QSizeF(800, 120), 50, 4,
                                     0.009 * 0.7 + 0.3}),
                         [](const testing::TestParamInfo<BarCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so the readable case name is converted. Names must
                             // stay distinct after the conversion, as duplicates are rejected. The
                             // cast to unsigned char is needed because std::isalnum is undefined
                             // for negative char values.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// 160 points over 80 bars leave slots of 2, and taking off the 2-point gap would leave a bar no
// width at all. It is held at 1 instead, and bar 1 starts at 2 + 1 = 3.
TEST(WaveformGeometry, NarrowSlotsKeepOnePointBars)
{
    const QList<WaveformBar> bars = waveformBars({}, 80, QSizeF(160, 120));
    EXPECT_DOUBLE_EQ(bars[0].rect.width(), 1);
    EXPECT_DOUBLE_EQ(bars[1].rect.x(), 3);
}

// The time is given in seconds of animation, as an argument, so the wave's phase is fixed by the
// case and no clock is read.
struct LiveCase
{
    const char* name;
    QList<float> levels;
    bool paused;
    int index;
    double t;
    double height;
};

class LiveBars : public testing::TestWithParam<LiveCase>
{
};

// The panel is tested with five bars throughout. The tolerance of 0.01 allows for expected heights
// written with two decimals, such as 16.05 for 9 + 9 * sin(0.9).
TEST_P(LiveBars, Height)
{
    const LiveCase& c = GetParam();
    EXPECT_NEAR(liveBarHeight(c.levels, c.paused, 5, c.index, c.t), c.height, 0.01) << c.name;
}

// The wave's base is 9 + 9 * sin(4.5 t + 0.9 * index), used directly when there are no levels.
// With levels the expected heights fit 0.3 * base + 15.4 * level, kept between 3 and 20: a level
// of 0.5 at base 9 gives 2.7 + 7.7 = 10.4, and a full level at base 18 gives 20.8, cut to 20.
// Pausing overrides this: the first case would otherwise be about 18 high but must be 3.
INSTANTIATE_TEST_SUITE_P(Table, LiveBars,
                         testing::Values(LiveCase{"paused", constant(5, 1.0f), true, 2, 0.3, 3},
                                         LiveCase{"no levels bar 0", {}, false, 0, 0, 9},
                                         LiveCase{"no levels bar 1", {}, false, 1, 0, 16.05},
                                         LiveCase{"half level", constant(5, 0.5f), false, 0, 0, 10.4},
                                         // sin(4.5 t) = 1 gives base 18; a full level is held at 20.
                                         LiveCase{"capped", constant(5, 1.0f), false, 0, M_PI / 9, 20},
                                         // base 0 and level 0 is raised to 3.
                                         LiveCase{"floor", constant(5, 0.0f), false, 0, 3 * M_PI / 9, 3},
                                         // 300 levels: bar 4 reads the newest.
                                         LiveCase{"newest", newestLoud(), false, 4,
                                                  (3 * M_PI / 2 - 3.6) / 4.5, 7.7},
                                         LiveCase{"older", newestLoud(), false, 0, 3 * M_PI / 9, 3}),
                         [](const testing::TestParamInfo<LiveCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Turns each menu entry into one tagged string, so that a whole menu compares in a single check
// and a mismatch prints readably. Device entries carry both id and title, which exposes the two
// being swapped.
std::vector<std::string> describe(const QList<MicMenuItem>& items)
{
    std::vector<std::string> result;
    for (const MicMenuItem& item : items) {
        switch (item.kind) {
        case MicMenuItem::Kind::SystemDefault:
            result.push_back("default:" + item.title.toStdString());
            break;
        case MicMenuItem::Kind::Divider:
            result.push_back("divider");
            break;
        case MicMenuItem::Kind::Device:
            result.push_back("device:" + item.deviceID.toStdString() + "=" + item.title.toStdString());
            break;
        case MicMenuItem::Kind::Refresh:
            result.push_back("refresh:" + item.title.toStdString());
            break;
        }
    }
    return result;
}

// An empty selection means that no device was chosen; a set one holds a device id, which may no
// longer be in the list.
struct MenuCase
{
    const char* name;
    QList<AudioInputDevice> devices;
    std::optional<QString> selected;
    std::vector<std::string> items;
    const char* label;
};

class MicMenu : public testing::TestWithParam<MenuCase>
{
};

// The selection affects only the label. The entries are built from the devices alone, so the three
// cases with two microphones expect the same menu.
TEST_P(MicMenu, ItemsAndLabel)
{
    const MenuCase& c = GetParam();
    EXPECT_EQ(describe(micMenuItems(c.devices)), c.items) << c.name;
    EXPECT_EQ(micMenuLabel(c.devices, c.selected).toStdString(), c.label) << c.name;
}

// Neither the ids nor the titles are in alphabetical order, so the menu cases also show that
// devices keep the order in which they are listed.
const QList<AudioInputDevice> kTwoMics{{QStringLiteral("vmic"), QStringLiteral("Virtual Mic")},
                                       {QStringLiteral("usb.headset"), QStringLiteral("Headset")}};

// The device block brings its own divider: without devices one divider remains between the default
// and the refresh entry, with devices there are two. A selection that matches no listed id falls
// back to the default's label and adds no entry.
INSTANTIATE_TEST_SUITE_P(
    Table, MicMenu,
    testing::Values(MenuCase{"no devices",
                             {},
                             std::nullopt,
                             {"default:System Default", "divider", "refresh:Refresh Devices"},
                             "System Default"},
                    MenuCase{"two devices, none chosen",
                             kTwoMics,
                             std::nullopt,
                             {"default:System Default", "divider", "device:vmic=Virtual Mic",
                              "device:usb.headset=Headset", "divider", "refresh:Refresh Devices"},
                             "System Default"},
                    MenuCase{"chosen device named by its id",
                             kTwoMics,
                             QStringLiteral("usb.headset"),
                             {"default:System Default", "divider", "device:vmic=Virtual Mic",
                              "device:usb.headset=Headset", "divider", "refresh:Refresh Devices"},
                             "Headset"},
                    // An id matches by id, never by name.
                    MenuCase{"name is not an id",
                             kTwoMics,
                             QStringLiteral("Headset"),
                             {"default:System Default", "divider", "device:vmic=Virtual Mic",
                              "device:usb.headset=Headset", "divider", "refresh:Refresh Devices"},
                             "System Default"},
                    MenuCase{"stale choice",
                             {{QStringLiteral("vmic"), QStringLiteral("Virtual Mic")}},
                             QStringLiteral("gone"),
                             {"default:System Default", "divider", "device:vmic=Virtual Mic", "divider",
                              "refresh:Refresh Devices"},
                             "System Default"}),
    [](const testing::TestParamInfo<MenuCase>& info) {
        // Punctuation is replaced as well as spaces, so "two devices, none chosen" becomes
        // two_devices__none_chosen.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// The input and output are device names as the bar receives them, and may be empty.
struct ChipCase
{
    const char* name;
    CaptureMode mode;
    QString input;
    QString output;
    QList<DeviceChip> chips;
};

class DeviceBar : public testing::TestWithParam<ChipCase>
{
};

TEST_P(DeviceBar, ChipsPerMode)
{
    const ChipCase& c = GetParam();
    const QList<DeviceChip> chips = deviceChips(c.mode, c.input, c.output);
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(chips.size(), c.chips.size()) << c.name;
    for (qsizetype i = 0; i < chips.size(); ++i) {
        EXPECT_EQ(chips[i].icon, c.chips[i].icon) << c.name;
        EXPECT_EQ(chips[i].label, c.chips[i].label) << c.name;
        EXPECT_EQ(chips[i].detail, c.chips[i].detail) << c.name;
    }
}

// The expected chips are shared by the cases; those for empty names reuse the icon and label and
// replace only the detail.
const DeviceChip kOutput{QStringLiteral("speaker.wave.3.fill"), QStringLiteral("System audio"),
                         QStringLiteral("Speakers")};
const DeviceChip kInput{QStringLiteral("mic.fill"), QStringLiteral("Microphone"),
                        QStringLiteral("Virtual Mic")};

// Order counts: in system audio mode the output chip comes before the microphone. In microphone
// mode there is no output chip, even when an output name is passed.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceBar,
    testing::Values(ChipCase{"system audio: output then microphone",
                             CaptureMode::systemAudio,
                             QStringLiteral("Virtual Mic"),
                             QStringLiteral("Speakers"),
                             {kOutput, kInput}},
                    ChipCase{"microphone: microphone only",
                             CaptureMode::microphone,
                             QStringLiteral("Virtual Mic"),
                             QStringLiteral("Speakers"),
                             {kInput}},
                    ChipCase{"empty names read as defaults",
                             CaptureMode::systemAudio,
                             QString(),
                             QString(),
                             {{kOutput.icon, kOutput.label, QStringLiteral("Default output")},
                              {kInput.icon, kInput.label, QStringLiteral("Default input")}}},
                    ChipCase{"microphone mode ignores the output",
                             CaptureMode::microphone,
                             QString(),
                             QStringLiteral("Speakers"),
                             {{kInput.icon, kInput.label, QStringLiteral("Default input")}}}),
    [](const testing::TestParamInfo<ChipCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// Only a count of exactly 1 takes the singular; 0 reads as plural.
TEST(ScreenPill, CountsFrames)
{
    EXPECT_EQ(screenPillText(0), QStringLiteral("Screen • 0 frames"));
    EXPECT_EQ(screenPillText(1), QStringLiteral("Screen • 1 frame"));
    EXPECT_EQ(screenPillText(2), QStringLiteral("Screen • 2 frames"));
}

// The decision is made from the message text alone, so the cases pass each error's description,
// not the error itself. A sound server that cannot be reached does not count, nor does a message
// from outside the audio errors or an empty one.
TEST(AudioCaptureErrors, OnlyFailuresTheSoundSettingsCanMend)
{
    EXPECT_TRUE(isAudioCaptureError(
        AudioRecordingError::engineStartFailed(QStringLiteral("busy")).errorDescription()));
    EXPECT_TRUE(isAudioCaptureError(AudioRecordingError::noInputDevice().errorDescription()));
    EXPECT_TRUE(isAudioCaptureError(AudioRecordingError::noOutputMonitor().errorDescription()));
    EXPECT_FALSE(isAudioCaptureError(AudioRecordingError::soundServerUnavailable().errorDescription()));
    EXPECT_FALSE(isAudioCaptureError(AudioRecordingError::alreadyRecording().errorDescription()));
    EXPECT_FALSE(isAudioCaptureError(QStringLiteral("Screen Recording permission is needed")));
    EXPECT_FALSE(isAudioCaptureError(QString()));
}

// Builds a picker entry from just the fields that filtering and titles look at. A window whose
// position and size are unknown is given no frame.
PickerWindow window(WindowId id, QString title, QString className, std::optional<QRect> frame)
{
    PickerWindow w;
    w.info.id = id;
    w.info.title = std::move(title);
    w.info.className = std::move(className);
    w.frame = frame;
    return w;
}

std::vector<WindowId> ids(const QList<PickerWindow>& windows)
{
    std::vector<WindowId> result;
    for (const PickerWindow& w : windows)
        result.push_back(w.info.id);
    return result;
}

// Windows must be wider than 200 and taller than 120: ids 2 and 3 sit exactly on one limit each
// and are dropped, while id 6 at 201 by 121 is one point over both and stays. Id 4 has no frame
// and is dropped too.
TEST(PickerWindows, SizeScreenAndOwnApplication)
{
    const QString own = QStringLiteral("Corvinta");
    const QList<PickerWindow> windows{
        window(1, QStringLiteral("Editor"), QStringLiteral("Gedit"), QRect(0, 0, 800, 600)),
        window(2, QStringLiteral("Narrow"), QStringLiteral("Gedit"), QRect(0, 0, 200, 600)),
        window(3, QStringLiteral("Flat"), QStringLiteral("Gedit"), QRect(0, 0, 800, 120)),
        window(4, QStringLiteral("Hidden"), QStringLiteral("Gedit"), std::nullopt),
        window(5, QStringLiteral("Ours"), own, QRect(0, 0, 800, 600)),
        window(7, QStringLiteral("Ours too"), QStringLiteral("corvinta"), QRect(0, 0, 800, 600)),
        window(6, QStringLiteral("No class"), QString(), QRect(0, 0, 201, 121)),
    };
    // The class matches in any case.
    EXPECT_EQ(ids(filteredWindows(windows, own)), (std::vector<WindowId>{1, 6}));
    // Without a class of our own, a window without one counts as ours.
    EXPECT_EQ(ids(filteredWindows(windows, QString())), (std::vector<WindowId>{1, 5, 7}));
}

// Ids run from 20 down to 1, so keeping the first twelve leaves 20 to 9. Sorting by id or keeping
// the last twelve would give other ends.
TEST(PickerWindows, FirstTwelveInListedOrder)
{
    QList<PickerWindow> windows;
    for (WindowId id = 20; id > 0; --id)
        windows.append(window(id, QStringLiteral("W"), QStringLiteral("App"), QRect(0, 0, 400, 300)));
    const std::vector<WindowId> kept = ids(filteredWindows(windows, QStringLiteral("Corvinta")));
    ASSERT_EQ(kept.size(), 12u);
    EXPECT_EQ(kept.front(), 20u);
    EXPECT_EQ(kept.back(), 9u);
}

// The title wins, then the class name, then a fixed word, so a row in the picker is never blank.
TEST(PickerWindows, Titles)
{
    EXPECT_EQ(windowTitle(window(1, QStringLiteral("Notes"), QStringLiteral("Gedit"), {}).info),
              QStringLiteral("Notes"));
    EXPECT_EQ(windowTitle(window(1, QString(), QStringLiteral("Gedit"), {}).info), QStringLiteral("Gedit"));
    EXPECT_EQ(windowTitle(window(1, QString(), QString(), {}).info), QStringLiteral("Window"));
}

} // namespace
