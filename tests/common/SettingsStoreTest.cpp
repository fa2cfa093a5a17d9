#include "SettingsStore.h"
#include "TestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(SettingsStore, DefaultsChangesAndSignal)
{
    const QString path = corvinta::test::homeDir() + QStringLiteral("/settings-test.ini");
    SettingsStore store(path);
    store.registerDefaults({{QStringLiteral("notif.silenceMinutes"), 1}});
    QSignalSpy spy(&store, &SettingsStore::valueChanged);

    EXPECT_EQ(store.value(u"notif.silenceMinutes").toInt(), 1);
    EXPECT_FALSE(store.contains(u"notif.silenceMinutes"));

    store.setValue(QStringLiteral("notif.silenceMinutes"), 3);
    EXPECT_EQ(spy.count(), 1);
    store.setValue(QStringLiteral("notif.silenceMinutes"), 3); // unchanged: no signal
    EXPECT_EQ(spy.count(), 1);

    SettingsStore reopened(path);
    EXPECT_EQ(reopened.value(u"notif.silenceMinutes").toInt(), 3);

    store.remove(QStringLiteral("notif.silenceMinutes"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(store.value(u"notif.silenceMinutes").toInt(), 1);
}
