#pragma once
// What a test on the tests' own desktop portal starts from: the desktop side (TestPortalSession),
// a settings file in a folder of the test's own, and the application's portal client on the
// session's bus. A fixture built on it calls PortalTest::SetUp() first:
//
//   class MyTest : public corvinta::test::PortalTest { void SetUp() override { PortalTest::SetUp(); ... } };
#include "PortalScreenCast.h"
#include "SettingsStore.h"
#include "TestPortalSession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace corvinta::test {

class PortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_session.ok()) << m_session.error().toStdString();
        ASSERT_TRUE(m_folder.isValid());
        m_settings = std::make_unique<SettingsStore>(m_folder.filePath(QStringLiteral("settings.ini")));
        m_portal = std::make_unique<PortalScreenCast>(*m_settings, m_session.clientBus());
    }

    TestPortalSession m_session;
    QTemporaryDir m_folder;
    std::unique_ptr<SettingsStore> m_settings;
    std::unique_ptr<PortalScreenCast> m_portal;
};

} // namespace corvinta::test
