// The three tiny models on a Vulkan device against the same models on the CPU: the same greedy
// tokens from the text and vision models, the same segments from the speech model. CTest runs
// this with CORVINTA_GPU_ALLOW_SOFTWARE=1 and GGML_VK_VISIBLE_DEVICES=0, so on a machine without
// a GPU the device is Mesa's lavapipe.
#include "CpuVariantEnvironment.h"
#include "LlamaModel.h"
#include "Log.h"
#include "ModelDevice.h"
#include "TestSupport.h"
#include "VisionLanguageModel.h"
#include "WhisperModel.h"

#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QStringList>
#include <gtest/gtest.h>

using namespace corvinta;
using compute::DevicePreference;

namespace {

const auto* const g_cpuVariant = ::testing::AddGlobalTestEnvironment(new test::CpuVariantEnvironment);

QString fixture(const char* name)
{
    return test::fixturesDir() + u'/' + QString::fromUtf8(name);
}

llm::GenerationSettings greedy(int maxTokens)
{
    llm::GenerationSettings settings;
    settings.maxTokens = maxTokens;
    settings.temperature = 0.0f;
    return settings;
}

// The log lines the loads write, for the one line each says about its device.
class LogLines
{
public:
    LogLines()
    {
        setLogSink([this](const QString& line) {
            QMutexLocker lock(&m_lock);
            m_lines << line;
        });
    }
    ~LogLines() { setLogSink({}); }
    QStringList matching(const QString& text) const
    {
        QMutexLocker lock(&m_lock);
        return m_lines.filter(text);
    }

private:
    mutable QMutex m_lock;
    QStringList m_lines;
};

void expectOnTheVulkanDevice(const compute::ModelDevice& device)
{
    EXPECT_TRUE(device.onGpu()) << device.describe().toStdString();
    EXPECT_EQ(device.layers, device.totalLayers) << device.describe().toStdString();
}

} // namespace

TEST(GpuModels, TheTextModelGivesTheCpusGreedyTokens)
{
    LogLines log;
    auto cpu = llm::LlamaModel::load(fixture("qwen3-tiny.gguf"),
                                     {.threads = test::kEngineThreads, .device = DevicePreference::CpuOnly});
    auto gpu = llm::LlamaModel::load(fixture("qwen3-tiny.gguf"), {test::kEngineThreads});
    EXPECT_FALSE(cpu->device().onGpu());
    expectOnTheVulkanDevice(gpu->device());
    EXPECT_EQ(gpu->device().totalLayers, 3); // two blocks and the output layer
    const QStringList lines = log.matching(QStringLiteral("[LlamaModel] qwen3-tiny.gguf on "));
    ASSERT_EQ(lines.size(), 2) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("on CPU")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("on Vulkan GPU ") + gpu->device().name));

    // A prompt of several batches, so the device reads it in several steps. Lavapipe's time
    // grows with the prompt's tokens (its normalisation shaders run a barrier-heavy workgroup
    // per row): small batches keep the steps without the minutes.
    QString question;
    for (int i = 0; i < 6; ++i)
        question += QStringLiteral("What did the team decide about item %1? ").arg(i);
    const llm::Prompt prompt = cpu->chatPrompt({{QStringLiteral("user"), question}});
    llm::GenerationSettings settings = greedy(16);
    settings.prefillBatch = 16;
    const llm::GenerationResult onCpu = cpu->generate(prompt, settings);
    const llm::GenerationResult onGpu = gpu->generate(prompt, settings);
    EXPECT_GT(onCpu.promptTokens, 2 * settings.prefillBatch);
    EXPECT_EQ(onGpu.promptTokens, onCpu.promptTokens);
    EXPECT_EQ(onGpu.generatedTokens, onCpu.generatedTokens);
    EXPECT_EQ(onGpu.text.toStdString(), onCpu.text.toStdString());
    EXPECT_EQ(onCpu.generatedTokens, 16);
}

TEST(GpuModels, TheVisionModelGivesTheCpusGreedyTokens)
{
    // A small screenshot: lavapipe's time grows with the image's patches (16 px, 4 a token).
    QImage image(QSize(128, 96), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(16, 12, 64, 32), Qt::darkBlue);
    painter.end();
    const QString screenshot = test::homeDir() + QStringLiteral("/screen.jpg");
    ASSERT_TRUE(image.save(screenshot, "JPEG", 90));

    vlm::LoadOptions cpuOptions{test::kEngineThreads, QSize(896, 640), DevicePreference::CpuOnly};
    auto cpu = vlm::VisionLanguageModel::load(fixture("qwen3vl-tiny.gguf"),
                                              fixture("mmproj-qwen3vl-tiny.gguf"), cpuOptions);
    auto gpu = vlm::VisionLanguageModel::load(fixture("qwen3vl-tiny.gguf"),
                                              fixture("mmproj-qwen3vl-tiny.gguf"), {test::kEngineThreads});
    const QString text = QStringLiteral("Describe this screenshot.");
    const llm::GenerationResult onCpu = cpu->describe(text, screenshot, greedy(16));
    const llm::GenerationResult onGpu = gpu->describe(text, screenshot, greedy(16));
    EXPECT_EQ(onGpu.promptTokens, onCpu.promptTokens);
    EXPECT_EQ(onGpu.generatedTokens, onCpu.generatedTokens);
    EXPECT_EQ(onGpu.text.toStdString(), onCpu.text.toStdString());
    EXPECT_GT(onCpu.generatedTokens, 0);
}

class GpuSpeechModels : public ::testing::TestWithParam<const char*>
{
};

TEST_P(GpuSpeechModels, TheSpeechModelGivesTheCpusSegments)
{
    const QString model = fixture(GetParam());
    auto cpu = speech::WhisperModel::load(model, QStringLiteral("tiny-en"), {}, test::kEngineThreads,
                                          DevicePreference::CpuOnly);
    auto gpu = speech::WhisperModel::load(model, QStringLiteral("tiny-en"), {}, test::kEngineThreads);
    ASSERT_TRUE(cpu.ok() && gpu.ok());
    EXPECT_FALSE(cpu.value()->device().onGpu());
    expectOnTheVulkanDevice(gpu.value()->device());
    const speech::DecodingOptions options;
    auto onCpu = cpu.value()->transcribeFile(fixture("speech-en.wav"), options);
    auto onGpu = gpu.value()->transcribeFile(fixture("speech-en.wav"), options);
    ASSERT_TRUE(onCpu.ok() && onGpu.ok());
    const auto& cpuSegments = onCpu.value().front().segments;
    const auto& gpuSegments = onGpu.value().front().segments;
    ASSERT_EQ(gpuSegments.size(), cpuSegments.size());
    for (size_t i = 0; i < cpuSegments.size(); ++i) {
        EXPECT_EQ(gpuSegments[i].text.toStdString(), cpuSegments[i].text.toStdString()) << "segment " << i;
        EXPECT_EQ(gpuSegments[i].startSeconds, cpuSegments[i].startSeconds) << "segment " << i;
        EXPECT_EQ(gpuSegments[i].endSeconds, cpuSegments[i].endSeconds) << "segment " << i;
    }
}

// The plain tiny model's random text, and the variant that writes one timed segment per window
// (never an empty list).
INSTANTIATE_TEST_SUITE_P(Models, GpuSpeechModels,
                         ::testing::Values("ggml-tiny-en.bin", "ggml-tiny-en-timed.bin"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.index == 0 ? "Plain" : "Timed");
                         });
