/*
 * Checks where models live on disk, when a model counts as downloaded, and which repository ids
 * may be used as folder names. The presence tests create empty files under the model folders and
 * then ask ModelPaths about them. They share those folders, so each clears the models before it
 * relies on something being absent.
 */
#include "ModelPaths.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {
// Creates the parent folders first, because QFile::open does not. The file stays empty, so the
// presence checks that follow pass on names and places alone, without content. A failed ASSERT
// here leaves only this helper, and the calling test runs on.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}
} // namespace

TEST(ModelPaths, RootIsHiddenFolderInHome)
{
    EXPECT_EQ(ModelPaths::base(), test::homeDir() + QStringLiteral("/.corvinta/"));
    EXPECT_TRUE(QDir(ModelPaths::base()).exists());
    EXPECT_EQ(ModelPaths::modelDir(QStringLiteral("Qwen/Qwen3-4B-GGUF")),
              ModelPaths::base() + QStringLiteral("models/Qwen/Qwen3-4B-GGUF"));
}

TEST(ModelPaths, PresenceChecks)
{
    // Another test in the same process may have left model files behind, and the checks for
    // absence below would then fail.
    ModelPaths::clearModelCache();
    // An empty variant folder does not count; a file inside one does.
    QDir().mkpath(ModelPaths::whisperParentDir() + QStringLiteral("/small-q5_1"));
    EXPECT_FALSE(ModelPaths::isWhisperDownloaded());
    touch(ModelPaths::whisperParentDir() + QStringLiteral("/small-q5_1/ggml-small-q5_1.bin"));
    EXPECT_TRUE(ModelPaths::isWhisperDownloaded());

    // A text-model folder holding a single hidden file counts as downloaded.
    const QString repo = QStringLiteral("Qwen/Qwen3-4B-GGUF");
    EXPECT_FALSE(ModelPaths::isDownloaded(repo));
    touch(ModelPaths::modelDir(repo) + QStringLiteral("/.partial"));
    // A leading dot alone does not rule a file out, and ".partial" is not the ".part" ending that
    // marks an unfinished download in the table further down.
    EXPECT_TRUE(ModelPaths::isDownloaded(repo));

    // Clearing takes away both kinds of model but leaves the base folder in place.
    ModelPaths::clearModelCache();
    EXPECT_FALSE(ModelPaths::isDownloaded(repo));
    EXPECT_FALSE(ModelPaths::isWhisperDownloaded());
    EXPECT_TRUE(QDir(ModelPaths::base()).exists());
}

struct RepoIdCase
{
    const char* id;
    bool safe;
};

class RepoIdSafety : public ::testing::TestWithParam<RepoIdCase>
{
};

TEST_P(RepoIdSafety, StaysInsideModelFolder)
{
    // The id is printed on failure because these cases have no name of their own.
    EXPECT_EQ(ModelPaths::isSafeRepoId(QString::fromUtf8(GetParam().id)), GetParam().safe) << GetParam().id;
}

// An id is one or two non-empty segments. A dot within a name is fine, as in "whisper.cpp", but
// "." or ".." as a whole segment is refused, as are a leading or trailing slash, a third segment,
// a backslash and a space.
INSTANTIATE_TEST_SUITE_P(Ids, RepoIdSafety,
                         ::testing::Values(RepoIdCase{"Qwen/Qwen3-4B-GGUF", true}, RepoIdCase{"auto", true},
                                           RepoIdCase{"ggerganov/whisper.cpp", true},
                                           RepoIdCase{"single-name", true}, RepoIdCase{"", false},
                                           RepoIdCase{"../etc", false}, RepoIdCase{"Qwen/..", false},
                                           RepoIdCase{"/abs/path", false}, RepoIdCase{"a//b", false},
                                           RepoIdCase{"a/b/", false}, RepoIdCase{"a/b/c", false},
                                           RepoIdCase{"./x", false}, RepoIdCase{"a\\b", false},
                                           RepoIdCase{"a/b c", false}));

// What a crashed or running download leaves never makes a model count as present.
struct LeftoverCase
{
    const char* name;
    const char* path; // below the model folder
    bool counts;
};
class ModelLeftovers : public ::testing::TestWithParam<LeftoverCase>
{
};
// Puts the same leftover first into a text model's folder, then into the speech folder, and asks
// each presence check about it.
TEST_P(ModelLeftovers, OnlyWholeFilesCount)
{
    ModelPaths::clearModelCache();
    const QString path = QString::fromUtf8(GetParam().path);
    // The text and vision folders hold their files at the top level, the speech folder one
    // folder per variant.
    const bool variantFolder = path.contains(u'/');
    const QString repo = QStringLiteral("Qwen/Qwen3-4B-GGUF");
    touch(ModelPaths::modelDir(repo) + u'/' + path);
    // A plain variant subfolder is a layout of the speech folder only, so the two "small-q5_1/"
    // cases skip the text-model check. The hidden unpack folder is checked in both places.
    if (!variantFolder || path.startsWith(u'.')) {
        EXPECT_EQ(ModelPaths::isDownloaded(repo), GetParam().counts);
    }
    ModelPaths::clearModelCache();
    touch(ModelPaths::whisperParentDir() + u'/' + path);
    // A file lying directly in the speech folder is no variant: "model-Q4_K_M.gguf" counts for the
    // text model above but not here.
    EXPECT_EQ(ModelPaths::isWhisperDownloaded(), GetParam().counts && variantFolder);
}
// The unpack case holds a file with a finished name, so it is the folder around it that must keep
// it from counting.
INSTANTIATE_TEST_SUITE_P(
    Entries, ModelLeftovers,
    ::testing::Values(LeftoverCase{"PartFile", "model-Q4_K_M.gguf.part", false},
                      LeftoverCase{"PartInVariant", "small-q5_1/ggml-small-q5_1.bin.part", false},
                      LeftoverCase{"UnpackFolder", ".corvinta-unpack-1/small-q5_1/ggml-small-q5_1.bin",
                                   false},
                      LeftoverCase{"Archive", ".corvinta-archive-qwen3-4b-4bit.zip", false},
                      LeftoverCase{"WholeFile", "model-Q4_K_M.gguf", true},
                      LeftoverCase{"WholeVariant", "small-q5_1/ggml-small-q5_1.bin", true}),
    [](const auto& info) { return std::string(info.param.name); });
