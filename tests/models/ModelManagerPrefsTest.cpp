/*
 * Checks how ModelManager restores its saved state when it is constructed, and what it writes back
 * in savePrefs. Each test puts placeholder model files where ModelPaths looks for them, writes a
 * prefs file into a temporary folder, then constructs a manager with that folder and a build
 * number. Results are read from the model statuses, the captured log lines and the folders left on
 * disk. The prefs folder belongs to one test, but the model folders are shared, so the fixture
 * clears them before each test.
 */
#include "ModelManager.h"
#include "ModelPaths.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace corvinta;
using Status = ModelKinds::ModelStatus;

namespace {

// Creates missing parent folders first, because opening a file for writing does not. A failed
// ASSERT here returns from this helper only, so the calling test records the failure but carries
// on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Lays out model files as a finished download would.
void placeAllModels()
{
    writeFile(ModelPaths::whisperParentDir() + QStringLiteral("/small-q5_1/ggml-small-q5_1.bin"), "w");
    writeFile(ModelPaths::modelDir(ModelManager::kTextModelId) + QStringLiteral("/qwen3-4b-q4_k_m.gguf"),
              "t");
    writeFile(ModelPaths::modelDir(ModelManager::kVisionModelId) + QStringLiteral("/model.gguf"), "v");
}

// A complete, valid set of nine keys that other tests break one at a time. The stored name differs
// from the built-in one, so a test can tell restored text from defaults. Pass the build given to
// the manager to avoid the cache clearing that a changed build causes.
QJsonObject fullPrefs(const QString& build)
{
    return QJsonObject{
        {QStringLiteral("transcriptionModelId"), QStringLiteral("auto")},
        {QStringLiteral("summarizationModelId"), ModelManager::kTextModelId},
        {QStringLiteral("summarizationDisplayName"), QStringLiteral("Stored Name")},
        {QStringLiteral("summarizationSize"), QStringLiteral("~9 GB")},
        {QStringLiteral("transcriptionModelReady"), true},
        {QStringLiteral("summarizationModelReady"), true},
        {QStringLiteral("visionModelReady"), true},
        {QStringLiteral("visionModelIdSnapshot"), ModelManager::kVisionModelId},
        {QStringLiteral("appBuildNumber"), build},
    };
}

class ModelManagerPrefs : public ::testing::Test
{
protected:
    // ModelPaths takes no folder from the fixture, so files placed by an earlier test would
    // otherwise still be found and make models look ready.
    void SetUp() override { ModelPaths::clearModelCache(); }
    void writePrefs(const QJsonObject& o) { writeFile(prefsPath(), QJsonDocument(o).toJson()); }
    QString prefsPath() const { return m_dir.path() + QStringLiteral("/model_prefs.json"); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ModelManagerPrefs, NoStateFileLeavesCatalogueAndLogsNothing)
{
    // The capture must exist before the manager, since loading and its logging happen in the
    // constructor.
    test::LogCapture logs;
    ModelManager m(m_dir.path(), QStringLiteral("42"));
    EXPECT_EQ(m.transcriptionModel().status, Status::NotDownloaded);
    EXPECT_EQ(m.summarizationModel().status, Status::NotDownloaded);
    EXPECT_EQ(m.visionModel().status, Status::NotDownloaded);
    EXPECT_FALSE(m.allModelsReady());
    EXPECT_TRUE(logs.lines().isEmpty());
    EXPECT_EQ(m.transcriptionModel().displayName, QStringLiteral("Orbly Voice"));
    EXPECT_EQ(m.summarizationModel().id, QStringLiteral("Qwen/Qwen3-4B-GGUF"));
    EXPECT_EQ(m.visionModel().sizeDescription, QStringLiteral("~2 GB"));
}

TEST_F(ModelManagerPrefs, ReadyModelsRestoredAndSaveRoundTrips)
{
    placeAllModels();
    writePrefs(fullPrefs(QStringLiteral("42")));
    ModelManager m(m_dir.path(), QStringLiteral("42"));
    EXPECT_TRUE(m.allModelsReady());
    EXPECT_DOUBLE_EQ(m.visionModel().downloadProgress, 1.0);
    EXPECT_EQ(m.summarizationModel().displayName, QStringLiteral("Stored Name"));

    // With the old file gone, whatever is read back must come from savePrefs.
    QFile::remove(prefsPath());
    m.savePrefs();
    QFile f(prefsPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains('\n')) << "compact JSON";
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(o.size(), 9);
    EXPECT_EQ(o, fullPrefs(QStringLiteral("42")));
}

TEST_F(ModelManagerPrefs, ChangedBuildClearsModelFolderButKeepsStoredTexts)
{
    placeAllModels();
    writePrefs(fullPrefs(QStringLiteral("41")));
    test::LogCapture logs;
    ModelManager m(m_dir.path(), QStringLiteral("42"));
    EXPECT_TRUE(logs.contains(QStringLiteral("[ModelManager] App updated (41 → 42) — clearing model cache")));
    EXPECT_TRUE(logs.contains(QStringLiteral("[ModelPaths] ✅ Model cache cleared")));
    EXPECT_FALSE(QDir(ModelPaths::base() + QStringLiteral("models")).exists());
    EXPECT_FALSE(m.allModelsReady());
    EXPECT_EQ(m.transcriptionModel().status, Status::NotDownloaded);
    EXPECT_EQ(m.summarizationModel().displayName, QStringLiteral("Stored Name"));
    EXPECT_EQ(m.summarizationModel().sizeDescription, QStringLiteral("~9 GB"));

    // The file still names the old build: the next start clears again.
    placeAllModels();
    // The first manager never called savePrefs, so the file still says 41 and the comparison with
    // 42 fails again, removing the files just placed.
    ModelManager again(m_dir.path(), QStringLiteral("42"));
    EXPECT_FALSE(QDir(ModelPaths::base() + QStringLiteral("models")).exists());
}

TEST_F(ModelManagerPrefs, AbsentBuildNumberCountsAsSameBuild)
{
    placeAllModels();
    // The build value does not matter here, as the key is removed on the next line.
    QJsonObject o = fullPrefs(QStringLiteral("x"));
    o.remove(QStringLiteral("appBuildNumber"));
    writePrefs(o);
    ModelManager m(m_dir.path(), QStringLiteral("42"));
    EXPECT_TRUE(m.allModelsReady());
}

TEST_F(ModelManagerPrefs, MissingFilesAndSnapshotRules)
{
    // Vision folder filled, but no snapshot: not restored. Speech and text files absent.
    writeFile(ModelPaths::modelDir(ModelManager::kVisionModelId) + QStringLiteral("/model.gguf"), "v");
    QJsonObject o = fullPrefs(QStringLiteral("42"));
    // The ready flag stays true and the model file exists, so the absent snapshot alone keeps the
    // vision model from being restored.
    o.remove(QStringLiteral("visionModelIdSnapshot"));
    writePrefs(o);
    test::LogCapture logs;
    ModelManager m(m_dir.path(), QStringLiteral("42"));
    EXPECT_EQ(m.visionModel().status, Status::NotDownloaded);
    EXPECT_EQ(m.transcriptionModel().status, Status::NotDownloaded);
    EXPECT_EQ(m.summarizationModel().status, Status::NotDownloaded);
    // Compares the whole list, so the order speech, text, vision matters and an extra line would
    // fail the test.
    EXPECT_EQ(
        logs.lines(),
        (QStringList{
            QStringLiteral("[ModelManager] Whisper files missing — will re-download"),
            QStringLiteral("[ModelManager] Summarization model files missing — will re-download"),
            QStringLiteral("[ModelManager] Vision model files missing or ID changed — will re-download"),
        }));
}

struct BadPrefsCase
{
    // Becomes the test name suffix, so it must be unique in the list and contain only characters
    // GoogleTest accepts.
    const char* name;
    QByteArray content;
};

class ModelManagerBadPrefs : public ModelManagerPrefs, public ::testing::WithParamInterface<BadPrefsCase>
{
};

TEST_P(ModelManagerBadPrefs, NothingRestoredAndFailureLogged)
{
    placeAllModels();
    writeFile(prefsPath(), GetParam().content);
    test::LogCapture logs;
    ModelManager m(m_dir.path(), QStringLiteral("42"));
    EXPECT_FALSE(m.allModelsReady());
    EXPECT_EQ(m.summarizationModel().id, ModelManager::kTextModelId);
    // Loading is all or nothing: in the MissingSize case the file still holds a valid "Stored
    // Name", yet the built-in name must remain.
    EXPECT_EQ(m.summarizationModel().displayName, QStringLiteral("Orbly Intelligence"));
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines().first().startsWith(QStringLiteral("[ModelManager] Failed to load prefs: ")));
    // The model folders are left alone.
    EXPECT_TRUE(ModelPaths::isWhisperDownloaded());
}

namespace {
QByteArray prefsWithout(const char* key)
{
    QJsonObject o = fullPrefs(QStringLiteral("42"));
    o.remove(QLatin1String(key));
    return QJsonDocument(o).toJson();
}
// Inserting an existing key replaces its value, so the other eight entries stay valid and only
// this one can cause the rejection.
QByteArray prefsWith(const char* key, const QJsonValue& v)
{
    QJsonObject o = fullPrefs(QStringLiteral("42"));
    o.insert(QLatin1String(key), v);
    return QJsonDocument(o).toJson();
}
} // namespace

// Covers a missing key, text that does not parse, valid JSON that is an array, a string where a
// bool is expected, and ids unfit as relative folder paths. For example, "Qwen//x" splits at the
// slashes into "Qwen", "" and "x", and the empty middle part must be refused.
INSTANTIATE_TEST_SUITE_P(
    Files, ModelManagerBadPrefs,
    ::testing::Values(
        BadPrefsCase{"MissingSize", prefsWithout("summarizationSize")}, BadPrefsCase{"NotJson", "{ not json"},
        BadPrefsCase{"NotObject", "[1,2]"},
        BadPrefsCase{"ReadyNotBool", prefsWith("summarizationModelReady", QStringLiteral("yes"))},
        BadPrefsCase{"DotDotId", prefsWith("summarizationModelId", QStringLiteral("../../.ssh"))},
        BadPrefsCase{"AbsoluteId", prefsWith("summarizationModelId", QStringLiteral("/etc"))},
        BadPrefsCase{"EmptyComponent", prefsWith("summarizationModelId", QStringLiteral("Qwen//x"))},
        BadPrefsCase{"SpeechDotDot", prefsWith("transcriptionModelId", QStringLiteral(".."))}),
    [](const auto& info) { return std::string(info.param.name); });
