/*
 * Runs SettingsStore on ini files under the test home directory to check registered defaults,
 * change signals, removal and the type of values read back. Persistence is tested by building a
 * second store on the same path: in the first test while the earlier store is still open, in the
 * second after its scope has ended. A default only answers for a key that has no stored value, so
 * both tests depend on which store had defaults registered, and when.
 */
#include "SettingsStore.h"

#include "SettingsKeys.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace corvinta;

TEST(SettingsStore, DefaultsChangesAndSignal)
{
    const QString path = corvinta::test::homeDir() + QStringLiteral("/settings-test.ini");
    SettingsStore store(path);
    store.registerDefaults({{QStringLiteral("notif.silenceMinutes"), 1}});
    QSignalSpy spy(&store, &SettingsStore::valueChanged);

    EXPECT_EQ(store.value(u"notif.silenceMinutes").toInt(), 1);
    // A default answers value() but does not count as stored, so contains() stays false until
    // setValue runs.
    EXPECT_FALSE(store.contains(u"notif.silenceMinutes"));

    store.setValue(QStringLiteral("notif.silenceMinutes"), 3);
    EXPECT_EQ(spy.count(), 1);
    store.setValue(QStringLiteral("notif.silenceMinutes"), 3); // unchanged: no signal
    EXPECT_EQ(spy.count(), 1);

    // No defaults are registered here, so the 3 can only be the stored value.
    SettingsStore reopened(path);
    EXPECT_EQ(reopened.value(u"notif.silenceMinutes").toInt(), 3);

    // Dropping the stored 3 brings back the default 1, so the visible value changes and the signal
    // fires a second time.
    store.remove(QStringLiteral("notif.silenceMinutes"));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(store.value(u"notif.silenceMinutes").toInt(), 1);
}

// Read back after a restart, a key with a default has its default's type again, so a screen
// comparing with true or 3 sees the stored value; a value that does not convert stays as read.
TEST(SettingsStore, ReopenedValuesKeepTheTypeOfTheirDefault)
{
    const QString path = corvinta::test::homeDir() + QStringLiteral("/settings-typed-test.ini");
    {
        SettingsStore store(path);
        store.setValue(QString::fromUtf16(SettingsKeys::onboardingCompleted), true);
        store.setValue(QStringLiteral("notif.silenceMinutes"), 3);
        store.setValue(QStringLiteral("free.text"), QStringLiteral("true"));
        store.setValue(QStringLiteral("bad.number"), QStringLiteral("many"));
    }
    SettingsStore reopened(path);
    // Defaults arrive after the file is opened, so the conversion has to reach values that are
    // already stored.
    reopened.registerDefaults({{QString::fromUtf16(SettingsKeys::onboardingCompleted), false},
                               {QStringLiteral("notif.silenceMinutes"), 1},
                               {QStringLiteral("bad.number"), 1}});
    const QVariant completed = reopened.value(SettingsKeys::onboardingCompleted);
    EXPECT_EQ(completed.metaType(), QMetaType::fromType<bool>());
    EXPECT_TRUE(completed.toBool());
    const QVariant minutes = reopened.value(u"notif.silenceMinutes");
    EXPECT_EQ(minutes.metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(minutes.toInt(), 3);
    EXPECT_EQ(reopened.value(u"free.text").toString(), QStringLiteral("true"));
    EXPECT_EQ(reopened.value(u"bad.number").toString(), QStringLiteral("many"));
}
