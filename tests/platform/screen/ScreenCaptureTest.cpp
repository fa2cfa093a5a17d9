/*
 * Paints plain-coloured windows on the X server of an X11TestSession, captures them or the whole
 * display through ScreenCapture, and compares single pixels of the pictures. The server is shared
 * by the whole suite, while each test gets a new capture and has its windows destroyed at the end,
 * so nothing painted by one test shows in the next. Positions are chosen so that scaling, centring
 * and clipping errors change the colour read there. The last test needs no server and checks a
 * capture that could not connect.
 */
#include "ScreenCapture.h"

#include "X11TestSession.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace corvinta;

namespace {

// Both ways pixels travel: shared memory and plain GetImage replies.
class ScreenCaptureTest : public ::testing::TestWithParam<bool>
{
protected:
    static void SetUpTestSuite() { s_x11 = new X11TestSession(false); }
    static void TearDownTestSuite()
    {
        delete s_x11;
        s_x11 = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs on a missing
        // server.
        if (!s_x11->ok())
            FAIL() << s_x11->error().toStdString();
        m_capture = std::make_unique<ScreenCapture>(s_x11->displayName(), GetParam());
        ASSERT_TRUE(m_capture->isConnected());
        // A capture that quietly fell back to the other transport would otherwise pass without
        // that transport being tested.
        ASSERT_EQ(m_capture->usesSharedMemory(), GetParam());
    }
    void TearDown() override
    {
        for (xcb_window_t w : m_windows)
            s_x11->destroyWindow(w);
    }
    xcb_window_t paint(QRect geometry, quint32 colour)
    {
        // Override-redirect keeps a window manager from moving or resizing the window, so its
        // pixels lie exactly at the given geometry. A new window is stacked above the earlier
        // ones.
        const xcb_window_t w = s_x11->createWindow({.title = QStringLiteral("paint"),
                                                    .geometry = geometry,
                                                    .overrideRedirect = true,
                                                    .colour = colour});
        m_windows.append(w);
        return w;
    }
    // Drops the alpha byte, so that results compare directly with 0xRRGGBB values.
    static QRgb rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xffffff; }

    static X11TestSession* s_x11;
    std::unique_ptr<ScreenCapture> m_capture;
    QList<xcb_window_t> m_windows;
};
X11TestSession* ScreenCaptureTest::s_x11 = nullptr;

TEST_P(ScreenCaptureTest, ListsTheDisplayOfTheScreen)
{
    const QList<DisplayInfo> displays = m_capture->displays();
    ASSERT_EQ(displays.size(), 1);
    EXPECT_FALSE(displays.first().name.isEmpty());
    EXPECT_EQ(displays.first().geometry, QRect(0, 0, 1920, 1080));
    ASSERT_TRUE(m_capture->primaryDisplay());
    EXPECT_EQ(m_capture->primaryDisplay()->name, displays.first().name);
}

TEST_P(ScreenCaptureTest, CapturesADisplayScaledIntoTheRequestedSize)
{
    paint(QRect(0, 0, 1920, 1080), 0xff0000);
    // Covers the right half: the display is red up to x = 959 and blue from 960. Scaled by 0.75,
    // the border falls at x = 720 of the 1440 wide picture.
    paint(QRect(960, 0, 960, 1080), 0x0000ff);
    const CaptureFilter filter = CaptureFilter::forDisplay(m_capture->displays().first());

    const std::optional<QImage> shot = m_capture->capture(filter, QSize(1440, 900));
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->size(), QSize(1440, 900));
    // 16:9 in 16:10 keeps its shape: 1440 × 810 with black bands of 45 rows above and below.
    EXPECT_EQ(rgb(*shot, 10, 20), 0x000000u);
    // The picture ends at row 45 + 810 = 855, so row 880 is in the lower band.
    EXPECT_EQ(rgb(*shot, 10, 880), 0x000000u);
    EXPECT_EQ(rgb(*shot, 300, 450), 0xff0000u);
    EXPECT_EQ(rgb(*shot, 1100, 450), 0x0000ffu);
    // Checked on the raw pixel, because rgb() masks the alpha away.
    EXPECT_EQ(qAlpha(shot->pixel(300, 450)), 255);

    // 64 × 36 is 16:9 like the screen, so there are no bands and the colours meet at x = 32.
    const std::optional<QImage> thumbnail = m_capture->capture(filter, QSize(64, 36));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->size(), QSize(64, 36));
    EXPECT_EQ(rgb(*thumbnail, 5, 18), 0xff0000u);
    EXPECT_EQ(rgb(*thumbnail, 60, 18), 0x0000ffu);
}

TEST_P(ScreenCaptureTest, CapturesOneWindowOnly)
{
    paint(QRect(0, 0, 1920, 1080), 0x000000);
    const xcb_window_t window = paint(QRect(200, 150, 320, 200), 0x00ff00);
    WindowInfo info;
    info.id = window;
    const std::optional<QImage> shot = m_capture->capture(CaptureFilter::forWindow(info), QSize(320, 200));
    ASSERT_TRUE(shot);
    // The requested size equals the window's, so the first and last pixels are its exact corners.
    // A picture shifted by one pixel would show the black backdrop here.
    EXPECT_EQ(rgb(*shot, 0, 0), 0x00ff00u);
    EXPECT_EQ(rgb(*shot, 319, 199), 0x00ff00u);
}

TEST_P(ScreenCaptureTest, GoneWindowsAndDisplaysCaptureNothing)
{
    const xcb_window_t window = paint(QRect(10, 10, 100, 100), 0x00ff00);
    WindowInfo info;
    info.id = window;
    const CaptureFilter filter = CaptureFilter::forWindow(info);
    ASSERT_TRUE(m_capture->capture(filter, QSize(64, 36)));

    xcb_unmap_window(s_x11->connection(), window);
    // The capture has its own connection, and X orders requests only within one. Without the sync
    // the capture could be served before the unmap.
    s_x11->sync();
    EXPECT_FALSE(m_capture->capture(filter, QSize(64, 36))); // not viewable

    s_x11->destroyWindow(window);
    // Otherwise TearDown() would destroy the same window a second time.
    m_windows.removeAll(window);
    EXPECT_FALSE(m_capture->capture(filter, QSize(64, 36)));

    DisplayInfo unplugged;
    unplugged.name = QStringLiteral("HDMI-9");
    // The geometry is that of the real screen, so only the unknown name can make the capture fail.
    unplugged.geometry = QRect(0, 0, 1920, 1080);
    EXPECT_FALSE(m_capture->capture(CaptureFilter::forDisplay(unplugged), QSize(64, 36)));
}

// The picker captures its thumbnails on several threads with one capture. A picture whose size
// the scaling keeps is still the capture's own once the next capture reuses or replaces the
// pixel buffer: each thread gets only its own window, whole.
TEST_P(ScreenCaptureTest, CapturesOnManyThreadsAtOnce)
{
    paint(QRect(0, 0, 1920, 1080), 0x000000);
    WindowInfo red;
    red.id = paint(QRect(0, 0, 320, 200), 0xff0000);
    // Ever larger windows: each capture of one needs a larger buffer than the one before.
    QList<WindowInfo> blues;
    // The sizes run from 380 × 236 to 1760 × 1064, which still fits the 1920 × 1080 screen.
    for (int i = 1; i <= 24; ++i) {
        WindowInfo blue;
        blue.id = paint(QRect(0, 0, 320 + i * 60, 200 + i * 36), 0x0000ff);
        blues.append(blue);
    }
    // Kept in its place above the blue ones, so that its pixels stay red.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    // Without a sibling this raises the window to the top of the stack. Reading a covered window
    // could return the pixels of those above it.
    xcb_configure_window(s_x11->connection(), red.id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    s_x11->sync();

    std::atomic<int> wrong{0};
    std::atomic<int> missing{0};
    std::thread other([&] {
        for (int round = 0; round < 4; ++round) {
            // A new capture each round goes through the growing sizes from the start again, while
            // m_capture is the one shared with the main thread.
            ScreenCapture fresh(s_x11->displayName(), GetParam());
            for (const WindowInfo& blue : std::as_const(blues))
                if (!fresh.capture(CaptureFilter::forWindow(blue), QSize(64, 36)) ||
                    !m_capture->capture(CaptureFilter::forWindow(blue), QSize(64, 36)))
                    ++missing;
        }
    });
    for (int i = 0; i < 400; ++i) {
        // 320 × 200 fits 320 × 400 unscaled: the picture sits in the middle, black above and below.
        const std::optional<QImage> shot = m_capture->capture(CaptureFilter::forWindow(red), QSize(320, 400));
        if (!shot || shot->size() != QSize(320, 400)) {
            ++missing;
            continue;
        }
        // The red rows are 100 to 299. The three points are the centre and two spots near opposite
        // corners, so a partly overwritten picture is noticed too.
        if (rgb(*shot, 160, 200) != 0xff0000u || rgb(*shot, 5, 105) != 0xff0000u ||
            rgb(*shot, 315, 295) != 0xff0000u)
            ++wrong;
    }
    // The thread uses locals by reference and still counts, so it has to end before the totals are
    // read.
    other.join();
    EXPECT_EQ(missing.load(), 0);
    EXPECT_EQ(wrong.load(), 0) << "pictures with pixels of another capture";
}

INSTANTIATE_TEST_SUITE_P(Transports, ScreenCaptureTest, ::testing::Values(true, false), [](const auto& info) {
    return std::string(info.param ? "sharedMemory" : "getImage");
});

TEST(ScreenCaptureWithoutServer, HasNoDisplaysAndNoPictures)
{
    ScreenCapture capture(QByteArray(":65000"));
    EXPECT_FALSE(capture.isConnected());
    EXPECT_TRUE(capture.displays().isEmpty());
    CaptureFilter filter;
    // A filter that names a display, so the empty result comes from the missing connection and not
    // from an empty filter.
    filter.displayName = QStringLiteral("screen");
    EXPECT_FALSE(capture.capture(filter, QSize(64, 36)));
}

} // namespace
