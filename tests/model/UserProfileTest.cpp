/*
 * Checks that a user profile survives saving and loading, and that loading has no error to report:
 * a missing or unreadable file comes back as an empty name and no use cases. Each test works in
 * its own temporary folder, with the file written by save or placed as raw bytes.
 */
#include "UserProfile.h"

#include "RecordTestHelpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

// ASSERT_TRUE leaves only this helper, not the calling test. The file is flushed and closed when
// it goes out of scope, before load reads it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(UserProfile, MissingFileGivesTheEmptyProfile)
{
    QTemporaryDir dir;
    const UserProfile profile = UserProfile::load(dir.filePath(u"user_profile.json"_s));
    EXPECT_EQ(profile.name, QString());
    EXPECT_TRUE(profile.useCases.isEmpty());
}

TEST(UserProfile, SaveThenLoadKeepsNameAndOrderOfUseCases)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Corvinta/user_profile.json"_s); // folder made on save
    UserProfile profile;
    profile.name = u"Ada Lovelace"_s;
    profile.useCases = {u"Team meetings"_s, u"Interviews"_s};
    profile.save(path);

    const UserProfile loaded = UserProfile::load(path);
    EXPECT_EQ(loaded.name, profile.name);
    EXPECT_EQ(loaded.useCases, profile.useCases);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains('\n')); // compact
    // Compared as parsed objects, so the order of the keys in the file does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(bytes).object(),
              parseObject(R"({"name":"Ada Lovelace","useCases":["Team meetings","Interviews"]})"));
}

struct BadProfileCase
{
    const char* name;
    const char* contents;
};

void PrintTo(const BadProfileCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnreadableProfile : public ::testing::TestWithParam<BadProfileCase>
{
};

TEST_P(UnreadableProfile, FallsBackToTheEmptyProfile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"user_profile.json"_s);
    writeFile(path, QByteArray(GetParam().contents));
    const UserProfile profile = UserProfile::load(path);
    EXPECT_EQ(profile.name, QString());
    EXPECT_TRUE(profile.useCases.isEmpty());
}

// A valid name does not survive when useCases is missing or holds a number, so a profile is taken
// whole or not at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableProfile,
    ::testing::Values(BadProfileCase{"not_json", "{name"}, BadProfileCase{"array", R"(["Ada"])"},
                      BadProfileCase{"missing_use_cases", R"({"name":"Ada"})"},
                      BadProfileCase{"null_name", R"({"name":null,"useCases":[]})"},
                      BadProfileCase{"use_case_not_text", R"({"name":"Ada","useCases":[1]})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a missing key, an unknown one leaves the profile readable.
TEST(UserProfile, ExtraKeysAreIgnored)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"user_profile.json"_s);
    writeFile(path, R"({"name":"Ada","useCases":["Lectures"],"theme":"dark"})");
    const UserProfile profile = UserProfile::load(path);
    EXPECT_EQ(profile.name, u"Ada"_s);
    EXPECT_EQ(profile.useCases, QStringList{u"Lectures"_s});
}

} // namespace
