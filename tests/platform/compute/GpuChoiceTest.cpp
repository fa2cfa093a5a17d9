// The application alone on a machine whose only Vulkan device is a software one (Mesa's
// lavapipe): every model stays on the CPU, and its one log line says why. CTest runs this
// twice: as ggml starts by default (it lists no device of the CPU kind), and with
// GGML_VK_VISIBLE_DEVICES=0 and CORVINTA_TEST_EXPECT_SOFTWARE_DEVICE=1, where ggml lists lavapipe and
// our own choice must refuse it. A machine's own GPUs are hidden from the Vulkan loader: it
// reads lavapipe's driver alone, so the cases run the same on every machine.
#include "CpuVariantEnvironment.h"
#include "LlamaModel.h"
#include "Log.h"
#include "ModelDevice.h"
#include "TestSupport.h"
#include "VisionLanguageModel.h"
#include "WhisperModel.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QStringList>
#include <gtest/gtest.h>

using namespace corvinta;

namespace {

// Before anything loads the Vulkan loader (the engines load when the first case starts).
const bool g_onlyLavapipe = [] {
    QStringList drivers;
    for (const QString& folder :
         {QStringLiteral("/usr/share/vulkan/icd.d"), QStringLiteral("/usr/local/share/vulkan/icd.d"),
          QStringLiteral("/etc/vulkan/icd.d")}) {
        const QDir dir(folder);
        for (const QString& file : dir.entryList({QStringLiteral("lvp_icd*.json")}, QDir::Files))
            drivers << dir.filePath(file);
    }
    // No driver at all when lavapipe is missing: the default case still holds, and the listed
    // one fails on its device count.
    const QByteArray list = drivers.isEmpty() ? QByteArrayLiteral("/nonexistent/lvp_icd.json")
                                              : QFile::encodeName(drivers.join(u':'));
    qputenv("VK_DRIVER_FILES", list);
    qputenv("VK_ICD_FILENAMES", list);
    qunsetenv("VK_ADD_DRIVER_FILES");
    return true;
}();

const auto* const g_cpuVariant = ::testing::AddGlobalTestEnvironment(new test::CpuVariantEnvironment);

QString fixture(const char* name)
{
    return test::fixturesDir() + u'/' + QString::fromUtf8(name);
}

class GpuChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QList<compute::GpuCandidate> candidates = compute::gpuCandidates();
        for (const compute::GpuCandidate& gpu : candidates)
            ASSERT_EQ(gpu.kind, compute::GpuKind::Software)
                << "a GPU was not hidden: " << gpu.name.toStdString();
        m_expectSoftware = qEnvironmentVariableIsSet("CORVINTA_TEST_EXPECT_SOFTWARE_DEVICE");
        if (m_expectSoftware) {
            ASSERT_EQ(candidates.size(), 1);
            ASSERT_EQ(candidates.front().kind, compute::GpuKind::Software)
                << candidates.front().name.toStdString();
            m_reason =
                QStringLiteral("the Vulkan device %1 is a software device").arg(candidates.front().name);
        } else {
            ASSERT_TRUE(candidates.isEmpty());
            m_reason = QStringLiteral("no Vulkan GPU found");
        }
        setLogSink([this](const QString& line) {
            QMutexLocker lock(&m_lock);
            m_lines << line;
        });
    }
    void TearDown() override { setLogSink({}); }

    // The lines that name the model file's device.
    QStringList deviceLines(const QString& file) const
    {
        QMutexLocker lock(&m_lock);
        return m_lines.filter(QStringLiteral("] %1 on ").arg(file));
    }
    void expectCpu(const compute::ModelDevice& device, const QString& file) const
    {
        EXPECT_FALSE(device.onGpu());
        EXPECT_EQ(device.reason, m_reason);
        EXPECT_EQ(deviceLines(file),
                  QStringList{QStringLiteral("[%1] %2 on CPU (%3): %4")
                                  .arg(file.endsWith(u".bin") ? QStringLiteral("WhisperModel")
                                                              : QStringLiteral("LlamaModel"),
                                       file, compute::loadedCpuVariant(), m_reason)});
    }

    bool m_expectSoftware = false;
    QString m_reason;
    mutable QMutex m_lock;
    QStringList m_lines;
};

} // namespace

TEST_F(GpuChoice, EveryModelStaysOnTheCpu)
{
    auto text = llm::LlamaModel::load(fixture("qwen3-tiny.gguf"), {test::kEngineThreads});
    expectCpu(text->device(), QStringLiteral("qwen3-tiny.gguf"));
    auto vision = vlm::VisionLanguageModel::load(fixture("qwen3vl-tiny.gguf"),
                                                 fixture("mmproj-qwen3vl-tiny.gguf"), {test::kEngineThreads});
    expectCpu(vision->device(), QStringLiteral("qwen3vl-tiny.gguf"));
    auto speech = speech::WhisperModel::load(fixture("ggml-tiny-en.bin"), QStringLiteral("tiny-en"), {},
                                             test::kEngineThreads);
    ASSERT_TRUE(speech.ok());
    expectCpu(speech.value()->device(), QStringLiteral("ggml-tiny-en.bin"));
}
