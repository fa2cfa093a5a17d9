// The floating panel's life and place: one panel per recording on the primary screen's
// available area, made by the injected factory, and a factory that fails is logged.
#include "FloatingPanelController.h"

#include "TestSupport.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

// Joins the captured lines with newlines before searching, so the part may stand in whichever
// line, but one without a newline can't match across the end of one line and the start of the
// next.
bool logged(const corvinta::test::LogCapture& log, const QString& part)
{
    return log.lines().join(u'\n').contains(part);
}

// One row of the placement table: the area and the panel's size go in, and expected is the panel's
// top-left corner.
struct PlacementCase
{
    const char* name;
    QRect area;
    QSize panel;
    QPoint expected;
};

class PanelPlacementTest : public ::testing::TestWithParam<PlacementCase>
{
};

// The panel keeps 16 from the area's right edge and 32 from its bottom. For 1920x1080 at the
// origin and a 236x68 panel that is x = 1920 - 16 - 236 = 1668 and y = 1080 - 32 - 68 = 980.
TEST_P(PanelPlacementTest, BottomTrailingCornerOfTheArea)
{
    EXPECT_EQ(FloatingPanelController::panelPosition(GetParam().area, GetParam().panel), GetParam().expected);
}

// The area's origin counts in each sum, which the rows away from (0, 0) check. In tiny_area the
// plain sum gives x = 100 + 200 - 16 - 236 = 48 and y = 50 + 60 - 32 - 68 = 10, both before the
// area's start, so the result is held at (100, 50). The last argument names each test after its
// row, so the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Areas, PanelPlacementTest,
    ::testing::Values(PlacementCase{"whole_screen", QRect(0, 0, 1920, 1080), QSize(236, 68),
                                    QPoint(1920 - 16 - 236, 1080 - 32 - 68)},
                      // A top bar of 30 and a dock on the left of 60 leave this area.
                      PlacementCase{"panels_taken_off", QRect(60, 30, 1860, 1050), QSize(236, 68),
                                    QPoint(60 + 1860 - 16 - 236, 30 + 1050 - 32 - 68)},
                      // The primary screen is the right one of two: it begins at x 1920.
                      PlacementCase{"second_monitor", QRect(1920, 0, 2560, 1440), QSize(236, 68),
                                    QPoint(1920 + 2560 - 16 - 236, 1440 - 32 - 68)},
                      // A monitor above the first: negative coordinates.
                      PlacementCase{"above", QRect(0, -1080, 1920, 1080), QSize(236, 68),
                                    QPoint(1920 - 16 - 236, -32 - 68)},
                      // Smaller than the panel and its margins: it keeps to the area's top-left corner.
                      PlacementCase{"tiny_area", QRect(100, 50, 200, 60), QSize(236, 68), QPoint(100, 50)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FloatingPanelController, OnePanelPerRecordingOnThePrimaryScreen)
{
    int made = 0;
    QList<QWindow*> decorated;
    // The first callback makes the window, the second receives it once made. The window has no
    // parent, and nothing here deletes it: that is left to the controller and checked below.
    FloatingPanelController panels(
        [&]() -> QWindow* {
            ++made;
            auto* window = new QWindow;
            window->resize(236, 68);
            return window;
        },
        [&](QWindow* w) { decorated << w; });
    // Made before the first recording, so that the count of 3 at the end covers opening, closing
    // and opening again; the repeated setRecording(true) adds nothing.
    QSignalSpy changes(&panels, &FloatingPanelController::panelChanged);

    panels.setRecording(true);
    panels.setRecording(true); // already open: the same panel
    ASSERT_NE(panels.panel(), nullptr);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(decorated, QList<QWindow*>{panels.panel()});
    EXPECT_TRUE(panels.panel()->isVisible());
    QScreen* primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(panels.panel()->screen(), primary);
    EXPECT_EQ(panels.panel()->position(),
              FloatingPanelController::panelPosition(primary->availableGeometry(), QSize(236, 68)));

    // panel() is null as soon as recording ends, but the window itself may be destroyed later from
    // the event loop. The QPointer turns null at that moment, so the wait shows that the old
    // window really goes.
    QPointer<QWindow> first = panels.panel();
    panels.setRecording(false);
    EXPECT_EQ(panels.panel(), nullptr);
    ASSERT_TRUE(corvinta::test::waitUntilDeleting([&] { return first.isNull(); }));

    panels.setRecording(true); // the next recording gets a new panel
    EXPECT_EQ(made, 2);
    EXPECT_EQ(changes.count(), 3);
}

TEST(FloatingPanelController, AFailingFactoryIsLoggedAndTriedAgain)
{
    int attempts = 0;
    FloatingPanelController panels([&]() -> QWindow* {
        ++attempts;
        return nullptr;
    });
    // Capturing starts before setRecording, since the message is written while the factory's null
    // result is handled.
    corvinta::test::LogCapture log;
    QSignalSpy failures(&panels, &FloatingPanelController::panelFailed);
    panels.setRecording(true);
    EXPECT_EQ(panels.panel(), nullptr);
    EXPECT_EQ(failures.count(), 1);
    EXPECT_TRUE(logged(log, QStringLiteral("[FloatingPanel]")));
    // Ending the recording makes the next true a new start, which calls the factory again although
    // the last attempt gave no panel: attempts goes from 1 to 2.
    panels.setRecording(false);
    panels.setRecording(true);
    EXPECT_EQ(attempts, 2);
}

// The QML text of a panel that can't be used, and the part of the log message that tells at which
// stage it failed.
struct BrokenPanelCase
{
    const char* name;
    QByteArray qml;
    const char* logged;
};

class BrokenPanelTest : public ::testing::TestWithParam<BrokenPanelCase>
{
};

TEST_P(BrokenPanelTest, QmlErrorsReachTheLog)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Panel.qml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().qml);
    // Closed before the engine reads the path, so that the whole text is on disk and not in the
    // file's buffer.
    file.close();

    QQmlEngine engine;
    corvinta::test::LogCapture log;
    // The title is an initial property. The not_a_window row declares one of its own, so setting
    // it succeeds and the failure comes from the type check. count is not among these properties,
    // so missing_required fails on creation.
    auto factory = FloatingPanelController::qmlFactory(engine, QUrl::fromLocalFile(path),
                                                       {{QStringLiteral("title"), QStringLiteral("x")}});
    EXPECT_EQ(factory(), nullptr);
    EXPECT_TRUE(logged(log, QString::fromLatin1(GetParam().logged))) << log.lines().join(u'\n').toStdString();
}

// One row for each stage: the unclosed brace stops loading, the unset required property stops
// creation, and the Item is created but is no window.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenPanelTest,
    ::testing::Values(
        BrokenPanelCase{"syntax", "import QtQuick\nWindow {", "[FloatingPanel] Failed to load"},
        BrokenPanelCase{"missing_required", "import QtQuick\nWindow { required property int count }",
                        "[FloatingPanel] Failed to create"},
        BrokenPanelCase{"not_a_window", "import QtQuick\nItem { property string title }", "is not a window"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
