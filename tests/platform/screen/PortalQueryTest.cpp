// What the portal client asks before it opens anything (whether a portal offers screen casting,
// and which sources), against a portal that answers from the test's own thread: the answer
// comes only while that thread goes on with its events, as the application's window must.
#include "PortalScreenCast.h"
#include "PrivateSessionBus.h"
#include "SettingsStore.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QObject>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace corvinta;
using corvinta::test::await;

namespace {

// The portal's ScreenCast interface, as far as its properties go, on a connection of its own
// served by this thread.
class ThisThreadsPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableSourceTypes READ availableSourceTypes)
public:
    explicit ThisThreadsPortal(const QString& busAddress)
        : m_name(QStringLiteral("portal-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_bus(QDBusConnection::connectToBus(busAddress, m_name))
    {
        m_ok = m_bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                    QDBusConnection::ExportAllProperties) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~ThisThreadsPortal() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool ok() const { return m_ok; }
    uint version() const { return 4; }
    uint availableSourceTypes() const { return uint(PortalSource::Monitor) | uint(PortalSource::Window); }

private:
    QString m_name;
    QDBusConnection m_bus;
    bool m_ok = false;
};

class PortalQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.ok());
        m_client = QDBusConnection::connectToBus(m_bus.address(), m_clientName);
        ASSERT_TRUE(m_client.isConnected());
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(m_clientName); }

    PrivateSessionBus& m_bus = PrivateSessionBus::shared();
    QString m_clientName = QStringLiteral("client-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDBusConnection m_client{QString()};
    QTemporaryDir m_folder;
    SettingsStore m_settings{m_folder.filePath(QStringLiteral("settings.ini"))};
};

} // namespace

TEST_F(PortalQueryTest, AskingThePortalLetsTheThreadGoOn)
{
    ThisThreadsPortal desktop(m_bus.address());
    ASSERT_TRUE(desktop.ok());
    const PortalScreenCast portal(m_settings, m_client);
    EXPECT_TRUE(await(portal.isAvailable()));
    EXPECT_EQ(await(portal.availableSourceTypes()), uint(PortalSource::Monitor) | uint(PortalSource::Window));
}

TEST_F(PortalQueryTest, WithoutAPortalNothingIsOffered)
{
    const PortalScreenCast portal(m_settings, m_client);
    EXPECT_FALSE(await(portal.isAvailable()));
    EXPECT_EQ(await(portal.availableSourceTypes()), 0u);
}

#include "PortalQueryTest.moc"
