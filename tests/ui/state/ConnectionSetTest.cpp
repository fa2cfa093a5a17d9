/*
 * Checks that a set of signal connections lives only as long as it should: until another object is
 * followed, or until the set is destroyed. A small follower rebinds its set, connects to the new
 * object's name change and counts what it hears. The tests then rename old and new objects and
 * compare the count.
 */
#include "ConnectionSet.h"

#include <gtest/gtest.h>
#include <memory>

using namespace corvinta;

namespace {

// Counts the name changes of the followed object that reach the receiver.
struct Follower
{
    QObject receiver;
    QPointer<QObject> followed;
    // Declared after receiver, so it is destroyed, and its connections are cut, while the receiver
    // still exists.
    ConnectionSet links;
    int heard = 0;

    bool follow(QObject* next)
    {
        // rebind points followed at next and drops the old connections, so the new one has to be
        // added afterwards. It returns false for the object already followed, and returning here
        // avoids a second connection that would count each change twice.
        if (!links.rebind(followed, next))
            return false;
        // Null is a valid target: the old connections are gone and nothing replaces them.
        if (next)
            links << QObject::connect(next, &QObject::objectNameChanged, &receiver, [this] { ++heard; });
        return true;
    }
};

} // namespace

TEST(ConnectionSet, FollowingAnotherObjectDropsTheOldConnectionsOnly)
{
    QObject first;
    QObject second;
    Follower follower;
    ASSERT_TRUE(follower.follow(&first));
    first.setObjectName(QStringLiteral("a"));
    EXPECT_EQ(follower.heard, 1);

    ASSERT_TRUE(follower.follow(&second));
    EXPECT_EQ(follower.followed, &second);
    first.setObjectName(QStringLiteral("b"));
    EXPECT_EQ(follower.heard, 1) << "the old object still reaches the follower";
    second.setObjectName(QStringLiteral("c"));
    EXPECT_EQ(follower.heard, 2);

    ASSERT_TRUE(follower.follow(nullptr));
    second.setObjectName(QStringLiteral("d"));
    EXPECT_EQ(follower.heard, 2);
}

TEST(ConnectionSet, FollowingTheSameObjectAgainKeepsOneConnection)
{
    QObject followed;
    Follower follower;
    ASSERT_TRUE(follower.follow(&followed));
    EXPECT_FALSE(follower.follow(&followed));
    followed.setObjectName(QStringLiteral("a"));
    EXPECT_EQ(follower.heard, 1);
}

TEST(ConnectionSet, AFollowedObjectThatGoesAwayCanBeReplaced)
{
    auto gone = std::make_unique<QObject>();
    QObject next;
    Follower follower;
    ASSERT_TRUE(follower.follow(gone.get()));
    // Destroying the object clears the QPointer, so the next call goes from null to a new object.
    gone.reset();
    EXPECT_EQ(follower.followed, nullptr);
    ASSERT_TRUE(follower.follow(&next));
    next.setObjectName(QStringLiteral("a"));
    EXPECT_EQ(follower.heard, 1);
}

TEST(ConnectionSet, DestroyingTheSetDisconnectsWhileTheReceiverLives)
{
    QObject sender;
    QObject receiver;
    int heard = 0;
    {
        // Only the set ends with this block. Sender and receiver live on, so the silence after "b"
        // is the set's doing.
        ConnectionSet links;
        links << QObject::connect(&sender, &QObject::objectNameChanged, &receiver, [&heard] { ++heard; });
        sender.setObjectName(QStringLiteral("a"));
    }
    sender.setObjectName(QStringLiteral("b"));
    EXPECT_EQ(heard, 1);
}
