/*
 * Builds a PermissionManager over probes that answer from fixture fields, so a test sets a field
 * and then checks what the manager reports. The probes read those fields when called, and a
 * changed field shows up after a request or refresh(). The settings file and the small file used
 * as the executable share one temporary directory; creating several managers in turn over them
 * plays successive starts. The last test swaps in the sound server probe and points it at a local
 * socket that stays silent.
 */
#include "PermissionManager.h"

#include "SettingsStore.h"
#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace corvinta;

namespace {

using Mic = PermissionManager::MicStatus;
using Notif = PermissionManager::NotificationStatus;

class PermissionManagerTest : public ::testing::Test
{
protected:
    PermissionManager::Probes probes(bool installed = true)
    {
        PermissionManager::Probes p;
        // A lambda coroutine keeps its captures in the closure, not in the coroutine frame, so the
        // stored probe has to outlive a task that is still running.
        p.micStatus = [this]() -> QCoro::Task<Mic> { co_return m_mic; };
        p.windowAccess = [this] { return m_windows; };
        p.windowTitlesVisible = [this] { return m_titlesVisible; };
        p.notificationStatus = []() -> QCoro::Task<Notif> { co_return Notif::authorized; };
        // Captured by value, since the parameter is gone by the time the probe runs.
        p.runsInstalled = [installed]() -> QCoro::Task<bool> { co_return installed; };
        p.executablePath = executable();
        p.relaunch = [this] { ++m_relaunches; };
        p.quit = [this] { ++m_quits; };
        return p;
    }
    QString executable() const { return m_dir.path() + QStringLiteral("/corvinta"); }
    // Replaces the whole content. The file closes on return, so the bytes are on disk before a
    // manager reads them.
    void writeExecutable(const QByteArray& bytes)
    {
        QFile f(executable());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    // Must follow m_dir: members initialise in declaration order and this path is built from the
    // directory.
    SettingsStore m_settings{m_dir.path() + QStringLiteral("/settings.ini")};
    Mic m_mic = Mic::authorized;
    bool m_windows = true;
    bool m_titlesVisible = true;
    int m_relaunches = 0;
    int m_quits = 0;
};

} // namespace

TEST_F(PermissionManagerTest, ReinstallCheckAcrossStarts)
{
    QByteArray binary(100'000, 'a');
    writeExecutable(binary);
    {
        PermissionManager first(m_settings, probes());
        EXPECT_FALSE(first.needsPermissionReset()) << "a first start never asks";
        // A SHA-256 digest is 32 bytes, hence 64 hex digits. The first start stores it without
        // asking.
        EXPECT_EQ(m_settings.value(PermissionManager::fingerprintKey).toString().size(), 64);
    }
    {
        PermissionManager same(m_settings, probes());
        EXPECT_FALSE(same.needsPermissionReset());
    }
    // A change after the first 65,536 bytes goes unnoticed.
    binary[70'000] = 'b';
    writeExecutable(binary);
    {
        PermissionManager tail(m_settings, probes());
        EXPECT_FALSE(tail.needsPermissionReset());
    }
    // Offset 10 lies within the hashed head, so this change alters the fingerprint, unlike the one
    // at 70,000.
    binary[10] = 'b';
    writeExecutable(binary);
    {
        PermissionManager changed(m_settings, probes());
        EXPECT_TRUE(changed.needsPermissionReset());
    }
    {
        PermissionManager after(m_settings, probes());
        EXPECT_FALSE(after.needsPermissionReset()) << "the new fingerprint was already stored";
    }
}

TEST_F(PermissionManagerTest, NotInstalledReadsAndStoresNothing)
{
    writeExecutable("binary");
    PermissionManager pm(m_settings, probes(/*installed=*/false));
    EXPECT_FALSE(m_settings.contains(PermissionManager::fingerprintKey));
    EXPECT_FALSE(pm.needsPermissionReset());
}

TEST_F(PermissionManagerTest, FingerprintIsSha256OfHead)
{
    writeExecutable("abc");
    EXPECT_EQ(PermissionManager::fingerprintOf(executable()),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // An empty file yields no fingerprint rather than the digest of zero bytes, and a missing file
    // is treated the same way.
    writeExecutable("");
    EXPECT_FALSE(PermissionManager::fingerprintOf(executable()).has_value());
    EXPECT_FALSE(PermissionManager::fingerprintOf(m_dir.path() + QStringLiteral("/missing")).has_value());
}

TEST_F(PermissionManagerTest, StatusesFollowTheProbes)
{
    m_mic = Mic::notDetermined;
    m_windows = false;
    PermissionManager pm(m_settings, probes());
    EXPECT_EQ(pm.micStatus(), Mic::notDetermined);
    EXPECT_FALSE(pm.accessibilityGranted());
    EXPECT_EQ(pm.notificationStatus(), Notif::authorized);

    // Asking with no input available is a refusal; with one it is a grant.
    corvinta::test::await(pm.requestMicAccess());
    // The probe still answers notDetermined; it is the request that turns this into denied.
    EXPECT_EQ(pm.micStatus(), Mic::denied);
    m_mic = Mic::authorized;
    corvinta::test::await(pm.requestMicAccess());
    EXPECT_EQ(pm.micStatus(), Mic::authorized);

    m_windows = true;
    pm.requestAccessibilityAccess();
    EXPECT_TRUE(pm.accessibilityGranted());

    // A desktop that keeps window titles hidden says so whatever access its X11 windows grant.
    QSignalSpy titles(&pm, &PermissionManager::windowTitlesVisibleChanged);
    EXPECT_TRUE(pm.windowTitlesVisible());
    m_titlesVisible = false;
    pm.refresh();
    EXPECT_FALSE(pm.windowTitlesVisible());
    EXPECT_TRUE(pm.accessibilityGranted());
    // Nothing changed since the last refresh, so the signal count must stay at one.
    pm.refresh();
    EXPECT_EQ(titles.size(), 1);
    m_titlesVisible = true;
    // This request also reads title visibility again, which brings the second signal without a
    // refresh().
    pm.requestAccessibilityAccess();
    EXPECT_TRUE(pm.windowTitlesVisible());
    EXPECT_EQ(titles.size(), 2);
}

TEST_F(PermissionManagerTest, ResetRelaunchesThenQuits)
{
    PermissionManager pm(m_settings, probes());
    pm.resetPermissionsAndRelaunch();
    EXPECT_TRUE(pm.isResettingPermissions());
    EXPECT_EQ(m_relaunches, 1);
    // The relaunch happens within the call, while the quit comes later from the event loop.
    EXPECT_EQ(m_quits, 0);
    EXPECT_TRUE(corvinta::test::waitUntil([&] { return m_quits == 1; }, 2000));
}

// The microphone probe runs off the main thread: against a sound server that never answers,
// the manager is created at once and reports the refusal only when the connect gives up.
TEST_F(PermissionManagerTest, MicrophoneProbeNeverBlocksTheMainThread)
{
    const QString socketPath = m_dir.path() + QStringLiteral("/silent-server");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = socketPath.toLocal8Bit();
    // Strictly less, so the zeroed address keeps a terminating null after the copied path.
    ASSERT_LT(size_t(encoded.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The kernel completes connections from the backlog without an accept(), so the client
    // connects and then waits for a reply.
    ASSERT_EQ(::listen(listener, 4), 0); // accepts connections and never says a word

    PermissionManager::Probes p = probes();
    p.micStatus =
        PermissionManager::soundServerMicProbe(QStringLiteral("unix:") + socketPath, std::chrono::seconds(2));
    PermissionManager pm(m_settings, p);
    QSignalSpy changes(&pm, &PermissionManager::micStatusChanged);
    // Read before the event loop has run, so the status is still the initial one.
    EXPECT_EQ(pm.micStatus(), Mic::notDetermined);
    ASSERT_TRUE(corvinta::test::waitUntil([&] { return changes.count() == 1; }, 60000));
    EXPECT_EQ(pm.micStatus(), Mic::denied);

    ::close(listener);
}
