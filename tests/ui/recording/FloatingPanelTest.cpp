// The floating recording panel as the application makes it (the real window from its QML file,
// through the panel controller and the floating-window decoration), on two stacked screens of
// different sizes (a laptop above a taller monitor, one virtual desktop): where it opens, how it
// grows and shrinks on each screen, and when it takes the keyboard. The growth rule itself as a
// table.
#include "AppState.h"
#include "FloatingPanelController.h"
#include "FloatingWindow.h"
#include "PanelGeometry.h"
#include "QmlModules.h"
#include "QuickTestApp.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::test::waitUntil;

namespace {

struct GrowthCase
{
    const char* name;
    QRect frame;
    QSize size;
    QRect area;
    QRect expected;
};

class PanelGrowth : public ::testing::TestWithParam<GrowthCase>
{
};

} // namespace

TEST_P(PanelGrowth, KeepsTheTopLeftAndStaysInsideItsArea)
{
    const GrowthCase& c = GetParam();
    EXPECT_EQ(PanelGeometry::resized(c.frame, c.size, c.area), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, PanelGrowth,
    ::testing::Values(GrowthCase{"roomBelow", QRect(100, 100, 236, 68), QSize(236, 212),
                                 QRect(0, 0, 1280, 800), QRect(100, 100, 236, 212)},
                      GrowthCase{"movesUpToTheAreasBottom", QRect(100, 700, 236, 68), QSize(236, 212),
                                 QRect(0, 0, 1280, 800), QRect(100, 588, 236, 212)},
                      GrowthCase{"lowerScreenOfAStack", QRect(50, 1780, 236, 68), QSize(236, 212),
                                 QRect(0, 800, 1920, 1080), QRect(50, 1668, 236, 212)},
                      GrowthCase{"neverAboveTheAreasTop", QRect(0, 830, 236, 68), QSize(236, 212),
                                 QRect(0, 800, 1920, 100), QRect(0, 800, 236, 212)},
                      GrowthCase{"shrinkingKeepsTheTop", QRect(100, 588, 236, 212), QSize(236, 68),
                                 QRect(0, 0, 1280, 800), QRect(100, 588, 236, 68)},
                      GrowthCase{"noArea", QRect(100, 700, 236, 68), QSize(236, 212), QRect(),
                                 QRect(100, 700, 236, 212)}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// The panel of one recording, made as the application makes it.
class FloatingPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the test's platform has the two stacked screens";
        corvinta::ui::initializeQml();
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_state = m_app.makeAppState();
        m_panels = std::make_unique<FloatingPanelController>(
            FloatingPanelController::qmlFactory(
                m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Corvinta/Recording/FloatingRecordingPanel.qml")),
                {{QStringLiteral("appState"), QVariant::fromValue(m_state)}}),
            corvinta::makeFloatingPanel);
        m_panels->setRecording(true);
        m_window = qobject_cast<QQuickWindow*>(m_panels->panel());
        ASSERT_NE(m_window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        ASSERT_TRUE(waitUntil([&] { return settled() && m_window->height() == 68; }));
    }
    void TearDown() override { m_panels.reset(); }

    QScreen* screenNamed(const QString& name) const
    {
        for (QScreen* screen : QGuiApplication::screens()) {
            if (screen->name() == name)
                return screen;
        }
        return nullptr;
    }
    bool settled() const { return m_window->property("settled").toBool(); }
    QQuickItem* item(const char* name) const
    {
        return m_window->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    void click(QQuickItem* target) const
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
    }
    // Clicks the chevron and waits until the window has reached the height of the new state.
    bool toggle(int height)
    {
        QQuickItem* chevron = item("expandButton");
        if (!chevron)
            return false;
        click(chevron);
        return waitUntil([&] { return m_window->height() == height && settled(); });
    }
    // Moves the window, as a drag would, and waits until it is on that screen.
    bool moveTo(QPoint position, QScreen* screen)
    {
        m_window->setPosition(position);
        return waitUntil([&] { return m_window->position() == position && m_window->screen() == screen; });
    }
    QRect frame() const { return m_window->geometry(); }

    QuickTestApp m_app;
    QQmlEngine m_engine;
    AppState* m_state = nullptr;
    std::unique_ptr<FloatingPanelController> m_panels;
    QQuickWindow* m_window = nullptr;
};

} // namespace

// Opened in the primary screen's corner, the expanded panel stays on that screen; moved near the
// bottom of the other screen (shorter, and above the first one, so the whole desktop is much
// taller than either), it grows upwards there, and never onto the screen above it.
TEST_F(FloatingPanel, GrowsInsideTheScreenItIsOn)
{
    QScreen* primary = QGuiApplication::primaryScreen();
    QScreen* laptop = screenNamed(QStringLiteral("Laptop"));
    QScreen* monitor = screenNamed(QStringLiteral("Monitor"));
    ASSERT_TRUE(laptop && monitor);
    EXPECT_EQ(m_window->screen(), primary);
    const QRect area = primary->availableGeometry();
    EXPECT_EQ(frame(), QRect(area.right() + 1 - 16 - 236, area.bottom() + 1 - 32 - 68, 236, 68));

    struct Place
    {
        const char* name;
        QScreen* screen;
        QPoint position;
        int expandedTop;
    };
    const QRect top = laptop->availableGeometry();
    const QRect low = monitor->availableGeometry();
    const std::vector<Place> places = {
        {"the primary screen's corner", primary, frame().topLeft(),
         std::min(frame().y(), primary->availableGeometry().bottom() + 1 - 212)},
        {"near the laptop's bottom", laptop, QPoint(100, top.bottom() + 1 - 100), top.bottom() + 1 - 212},
        {"at the laptop's top", laptop, QPoint(100, top.y() + 20), top.y() + 20},
        {"at the monitor's top edge", monitor, QPoint(300, low.y()), low.y()},
        {"near the monitor's bottom", monitor, QPoint(300, low.bottom() + 1 - 80), low.bottom() + 1 - 212},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        ASSERT_TRUE(moveTo(place.position, place.screen));
        ASSERT_TRUE(toggle(212));
        EXPECT_EQ(frame(), QRect(place.position.x(), place.expandedTop, 236, 212));
        EXPECT_TRUE(place.screen->availableGeometry().contains(frame()));
        EXPECT_EQ(m_window->screen(), place.screen);
        // Collapsing keeps the top-left where the growth left it.
        ASSERT_TRUE(toggle(68));
        EXPECT_EQ(frame(), QRect(place.position.x(), place.expandedTop, 236, 68));
    }
}

// The panel shows asking the window manager not to give it the keyboard (the offscreen platform
// activates every window it shows, so what a window manager makes of that is not seen here); a
// click into its note field lifts that, gives it the keyboard and the field the focus, and
// collapsing takes the focus from the field again.
TEST_F(FloatingPanel, TakesTheKeyboardOnlyForTheNoteField)
{
    EXPECT_TRUE(m_window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(m_window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(m_window->flags().testFlag(Qt::FramelessWindowHint));
    ASSERT_TRUE(toggle(212));

    QQuickItem* editor = item("noteEditor");
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && editor->width() > 0; }));
    EXPECT_FALSE(editor->hasActiveFocus());
    EXPECT_TRUE(m_window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    click(editor);
    ASSERT_TRUE(
        waitUntil([&] { return QGuiApplication::focusWindow() == m_window && editor->hasActiveFocus(); }));
    EXPECT_FALSE(m_window->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    for (const char letter : std::string("Budget"))
        QTest::keyClick(m_window, letter);
    EXPECT_EQ(editor->property("text").toString(), QStringLiteral("Budget"));

    ASSERT_TRUE(toggle(68));
    EXPECT_FALSE(editor->hasActiveFocus());
}
