#include "WhisperModel.h"

#include "AudioDecoder.h"
#include "SpeechTestMedia.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

QString tinyModel()
{
    return test::fixturesDir() + QStringLiteral("/ggml-tiny-en.bin");
}
// The variant whose decoder always writes one timed segment per window (make_ggml_whisper.py).
QString timedModel()
{
    return test::fixturesDir() + QStringLiteral("/ggml-tiny-en-timed.bin");
}
QString speechWav()
{
    return test::fixturesDir() + QStringLiteral("/speech-en.wav");
}

// The timed tiny model loaded once, and the fixture speech (said twice, so that it spans more
// than one of the model's 5 s steps) as WAV, CAF and M4A.
class WhisperModelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QFileInfo::exists(tinyModel())) << "tiny model fixture missing";
        ASSERT_TRUE(QFileInfo::exists(speechWav())) << "speech fixture missing";
        s_dir = new QTemporaryDir();
        ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-stream_loop"), QStringLiteral("1"),
                                     QStringLiteral("-i"), speechWav(), twiceWav()}));
        auto loaded =
            speech::WhisperModel::load(timedModel(), QStringLiteral("tiny-en"), {}, test::kEngineThreads);
        ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
        s_model = loaded.takeValue().release();
    }
    static void TearDownTestSuite()
    {
        delete s_model;
        delete s_dir;
    }
    static QString twiceWav() { return s_dir->path() + QStringLiteral("/twice.wav"); }
    static inline speech::WhisperModel* s_model = nullptr;
    static inline QTemporaryDir* s_dir = nullptr;
};

class WhisperModelFormats : public WhisperModelTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(WhisperModelFormats, SegmentsAreOrderedAndInsideTheAudio)
{
    const QString file = s_dir->path() + QStringLiteral("/speech.") + QString::fromLatin1(GetParam());
    ASSERT_TRUE(test::convertAudio(twiceWav(), file));
    auto audio = speech::decodeAudioFile(file);
    ASSERT_TRUE(audio.ok()) << audio.error().toStdString();
    const float seconds = float(audio.value().size()) / float(speech::kWhisperSampleRateHz);

    auto results = s_model->transcribeFile(file, speech::DecodingOptions{});
    ASSERT_TRUE(results.ok()) << results.error().toStdString();
    ASSERT_EQ(results.value().size(), 1u);
    EXPECT_GE(results.value().front().segments.size(), 2u);
    float previousEnd = 0;
    for (const auto& segment : results.value().front().segments) {
        EXPECT_GE(segment.startSeconds, previousEnd);
        EXPECT_GE(segment.endSeconds, segment.startSeconds);
        EXPECT_LE(segment.endSeconds, seconds);
        EXPECT_LE(segment.averageLogProbability, 0.0f);
        previousEnd = segment.endSeconds;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WhisperModelFormats, ::testing::Values("wav", "caf", "m4a"));

TEST_F(WhisperModelTest, ModelReportsVariantAndFolder)
{
    EXPECT_EQ(s_model->variant(), QStringLiteral("tiny-en"));
    EXPECT_EQ(s_model->modelFolder(), QFileInfo(tinyModel()).absolutePath());
    // An English-only vocabulary: its transcriptions ask for English, not detection.
    EXPECT_FALSE(s_model->isMultilingual());
    EXPECT_EQ(speech::transcriptionLanguage(std::nullopt, s_model->isMultilingual()), QStringLiteral("en"));
}

TEST_F(WhisperModelTest, CancelledRunEndsWithError)
{
    std::stop_source stop;
    stop.request_stop();
    // Thirty seconds of samples: whisper.cpp would run a whole window without the abort.
    const std::vector<float> samples(size_t(30 * speech::kWhisperSampleRateHz), 0.01f);
    auto results = s_model->transcribeSamples(samples, speech::DecodingOptions{}, stop.get_token());
    ASSERT_FALSE(results.ok());
    EXPECT_EQ(results.error(), QStringLiteral("Transcription cancelled"));
}

TEST_F(WhisperModelTest, UndecodableFilesFailWithoutCrashing)
{
    const QString good = s_dir->path() + QStringLiteral("/good.m4a");
    ASSERT_TRUE(test::convertAudio(speechWav(), good));
    const test::BadInputs bad = test::makeBadInputs(s_dir->path(), good);
    for (const QString& file : {bad.textNamedM4a, bad.truncatedM4a, bad.zeroLength, bad.missing}) {
        auto results = s_model->transcribeFile(file, speech::DecodingOptions{});
        EXPECT_FALSE(results.ok()) << file.toStdString();
        EXPECT_FALSE(results.error().isEmpty());
    }
}

TEST(WhisperModelLoad, CancelledLoadFails)
{
    std::stop_source stop;
    stop.request_stop();
    auto loaded = speech::WhisperModel::load(tinyModel(), QStringLiteral("tiny-en"), stop.get_token());
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), QStringLiteral("Loading the Whisper model was cancelled"));
}

TEST(WhisperModelLoad, DamagedModelFilesFail)
{
    QTemporaryDir dir;
    QFile model(tinyModel());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray bytes = model.readAll();
    const QString truncated = dir.path() + QStringLiteral("/truncated.bin");
    const QString notModel = dir.path() + QStringLiteral("/text.bin");
    const QString empty = dir.path() + QStringLiteral("/empty.bin");
    ASSERT_TRUE(test::writeBytes(truncated, bytes.left(bytes.size() / 2)));
    ASSERT_TRUE(test::writeBytes(notModel, QByteArrayLiteral("not a model")));
    ASSERT_TRUE(test::writeBytes(empty, QByteArray()));
    for (const QString& file : {truncated, notModel, empty, dir.path() + QStringLiteral("/missing.bin")}) {
        auto loaded = speech::WhisperModel::load(file, QStringLiteral("x"));
        EXPECT_FALSE(loaded.ok()) << file.toStdString();
    }
}

// What a load stopped just after the file's first bytes reads: the format's mark and nothing
// else, which whisper.cpp takes for an empty model whose state it then cannot make. That fails
// the load; it must not free what that state never held (the program runs with glibc's malloc
// perturbation, so such a free crashes).
TEST(WhisperModelLoad, AModelFileHoldingItsMarkAloneFails)
{
    QTemporaryDir dir;
    QFile model(tinyModel());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QString markOnly = dir.path() + QStringLiteral("/mark.bin");
    ASSERT_TRUE(test::writeBytes(markOnly, model.read(4)));
    auto loaded = speech::WhisperModel::load(markOnly, QStringLiteral("x"));
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error(), QStringLiteral("Not a usable Whisper model: ") + markOnly);
}

// Where the first tensor's header lies in a ggml Whisper file: after the mark, the eleven
// numbers of the model's shape, the mel filters and the vocabulary.
qsizetype firstTensorHeader(const QByteArray& model)
{
    auto int32At = [&](qsizetype at) {
        qint32 value = 0;
        std::memcpy(&value, model.constData() + at, sizeof value);
        return value;
    };
    qsizetype at = 4 + 11 * 4;
    const qint32 mels = int32At(at);
    const qint32 ffts = int32At(at + 4);
    at += 8 + qsizetype(mels) * ffts * 4;
    const qint32 words = int32At(at);
    at += 4;
    for (qint32 i = 0; i < words; ++i)
        at += 4 + int32At(at);
    return at;
}

// A model file placed by hand whose first tensor's header is damaged: more dimensions than
// ggml has (which wrote past the loader's array and crashed), none, a negative or oversized name
// length, an unknown type. Each load fails with the sentence, and a later good load works.
TEST(WhisperModelLoad, DamagedTensorHeadersFailWithASentence)
{
    QTemporaryDir dir;
    QFile model(tinyModel());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray bytes = model.readAll();
    const qsizetype header = firstTensorHeader(bytes);
    ASSERT_LT(header + 12, bytes.size());
    struct Case
    {
        const char* name;
        int field; // 0 the dimensions, 1 the name's length, 2 the type
        qint32 value;
    };
    const Case cases[] = {
        {"dims-64", 0, 64},       {"dims-5", 0, 5},          {"dims-0", 0, 0},     {"dims-negative", 0, -3},
        {"name-negative", 1, -8}, {"name-huge", 1, 1 << 30}, {"name-200", 1, 200}, {"type-99", 2, 99},
    };
    for (const Case& c : cases) {
        QByteArray damaged = bytes;
        std::memcpy(damaged.data() + header + 4 * c.field, &c.value, sizeof c.value);
        const QString file = dir.path() + u'/' + QString::fromUtf8(c.name) + QStringLiteral(".bin");
        ASSERT_TRUE(test::writeBytes(file, damaged));
        auto loaded = speech::WhisperModel::load(file, QStringLiteral("x"));
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_EQ(loaded.error(), QStringLiteral("Not a usable Whisper model: ") + file) << c.name;
    }
    EXPECT_TRUE(speech::WhisperModel::load(tinyModel(), QStringLiteral("tiny-en")).ok());
}

} // namespace
