#include "PermissionManager.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Mic = PermissionManager::MicStatus;
using Notif = PermissionManager::NotificationStatus;

class PermissionManagerTest : public ::testing::Test {
protected:
    PermissionManager::Probes probes(bool installed = true)
    {
        PermissionManager::Probes p;
        p.micStatus = [this]() -> QCoro::Task<Mic> { co_return m_mic; };
        p.windowAccess = [this] { return m_windows; };
        p.notificationStatus = []() -> QCoro::Task<Notif> { co_return Notif::authorized; };
        p.runsInstalled = [installed] { return installed; };
        p.executablePath = executable();
        p.relaunch = [this] { ++m_relaunches; };
        p.quit = [this] { ++m_quits; };
        return p;
    }
    QString executable() const { return m_dir.path() + QStringLiteral("/corvinta"); }
    void writeExecutable(const QByteArray& bytes)
    {
        QFile f(executable());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    SettingsStore m_settings{m_dir.path() + QStringLiteral("/settings.ini")};
    Mic m_mic = Mic::authorized;
    bool m_windows = true;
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
    EXPECT_EQ(pm.micStatus(), Mic::denied);
    m_mic = Mic::authorized;
    corvinta::test::await(pm.requestMicAccess());
    EXPECT_EQ(pm.micStatus(), Mic::authorized);

    m_windows = true;
    pm.requestAccessibilityAccess();
    EXPECT_TRUE(pm.accessibilityGranted());
}

TEST_F(PermissionManagerTest, ResetRelaunchesThenQuits)
{
    PermissionManager pm(m_settings, probes());
    pm.resetPermissionsAndRelaunch();
    EXPECT_TRUE(pm.isResettingPermissions());
    EXPECT_EQ(m_relaunches, 1);
    EXPECT_EQ(m_quits, 0);
    EXPECT_TRUE(corvinta::test::waitUntil([&] { return m_quits == 1; }, 2000));
}
