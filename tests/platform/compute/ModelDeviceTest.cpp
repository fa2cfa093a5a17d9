// The choice of a model's device from the GPUs listed and the model's footprint.
#include "ModelDevice.h"

#include "GgufRewrite.h"
#include "TestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace corvinta::compute;

namespace {

constexpr std::uint64_t kMiB = 1ull << 20;

// Free memory that holds `bytes` beside the compute headroom.
std::uint64_t holding(std::uint64_t bytes)
{
    return bytes + kComputeHeadroomBytes;
}

const GpuCandidate kLavapipe{QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"), GpuKind::Software,
                             16000 * kMiB};

// A model of four 100 MiB layers (the first is the output layer).
const ModelFootprint kFourLayers{0, {100 * kMiB, 100 * kMiB, 100 * kMiB, 100 * kMiB}};
// A speech model that cannot be split.
const ModelFootprint kWhole{300 * kMiB, {}};

struct PlanCase
{
    const char* name;
    QList<GpuCandidate> candidates;
    ModelFootprint footprint;
    bool allowSoftware;
    int candidate; // -1: the CPU
    int layers;
    const char* reasonHas;
};

class PlanModelDevice : public ::testing::TestWithParam<PlanCase>
{
};

} // namespace

TEST_P(PlanModelDevice, ChoosesARealGpuWithRoomOrTheCpu)
{
    const PlanCase& c = GetParam();
    const DevicePlan plan = planModelDevice(c.candidates, c.footprint, c.allowSoftware);
    EXPECT_EQ(plan.candidate, c.candidate);
    EXPECT_EQ(plan.layers, c.layers);
    EXPECT_TRUE(plan.reason.contains(QLatin1String(c.reasonHas))) << plan.reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanModelDevice,
    ::testing::Values(
        PlanCase{"NoDevice", {}, kFourLayers, false, -1, 0, "no Vulkan GPU found"},
        PlanCase{"SoftwareDeviceAlone", {kLavapipe}, kFourLayers, false, -1, 0, "is a software device"},
        PlanCase{"SoftwareDeviceWhenAllowed", {kLavapipe}, kFourLayers, true, 0, 4, "allowed by"},
        PlanCase{"VirtualGpu",
                 {{QStringLiteral("virtio"), GpuKind::Virtual, 16000 * kMiB}},
                 kFourLayers,
                 true,
                 -1,
                 0,
                 "is a virtual GPU"},
        PlanCase{"IntegratedGpuHoldingAll",
                 {{QStringLiteral("iGPU"), GpuKind::Integrated, holding(400 * kMiB)}},
                 kFourLayers,
                 false,
                 0,
                 4,
                 "fits"},
        PlanCase{"DiscreteGpuHoldingSome",
                 {{QStringLiteral("dGPU"), GpuKind::Discrete, holding(250 * kMiB)}},
                 kFourLayers,
                 false,
                 0,
                 2,
                 "2 of the model's 4 layers"},
        PlanCase{"NotOneLayerFits",
                 {{QStringLiteral("dGPU"), GpuKind::Discrete, holding(100 * kMiB) - 1}},
                 kFourLayers,
                 false,
                 -1,
                 0,
                 "needs 612 MiB for one layer"},
        PlanCase{"WholeModelFits",
                 {{QStringLiteral("dGPU"), GpuKind::Discrete, holding(300 * kMiB)}},
                 kWhole,
                 false,
                 0,
                 0,
                 "fits"},
        PlanCase{"WholeModelDoesNotFit",
                 {{QStringLiteral("dGPU"), GpuKind::Discrete, holding(300 * kMiB) - 1}},
                 kWhole,
                 false,
                 -1,
                 0,
                 "needs 812 MiB in all"},
        // A projector beside the layers must fit first.
        PlanCase{"CompanionTakesRoomFirst",
                 {{QStringLiteral("dGPU"), GpuKind::Discrete, holding(350 * kMiB)}},
                 ModelFootprint{200 * kMiB, kFourLayers.layerBytes},
                 false,
                 0,
                 1,
                 "1 of the model's 4"},
        PlanCase{"DiscreteBeforeIntegratedAtEqualLayers",
                 {{QStringLiteral("iGPU"), GpuKind::Integrated, holding(400 * kMiB)},
                  {QStringLiteral("dGPU"), GpuKind::Discrete, holding(400 * kMiB)}},
                 kFourLayers,
                 false,
                 1,
                 4,
                 "fits"},
        PlanCase{"MoreLayersBeforeTheKind",
                 {{QStringLiteral("dGPU"), GpuKind::Discrete, holding(200 * kMiB)},
                  {QStringLiteral("iGPU"), GpuKind::Integrated, holding(400 * kMiB)}},
                 kFourLayers,
                 false,
                 1,
                 4,
                 "fits"},
        PlanCase{"SoftwareDeviceSkippedForARealOne",
                 {kLavapipe, {QStringLiteral("iGPU"), GpuKind::Integrated, holding(400 * kMiB)}},
                 kFourLayers,
                 false,
                 1,
                 4,
                 "fits"}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// The tiny text model as llama.cpp offloads it: the output layer first, then each block with
// its share of the planned KV cache; together about the file without its token embeddings.
TEST(GgufFootprint, CountsTheOutputLayerAndEachBlock)
{
    const QString path = corvinta::test::fixturesDir() + QStringLiteral("/qwen3-tiny.gguf");
    const std::optional<ModelFootprint> footprint = ggufFootprint(path, 0);
    ASSERT_TRUE(footprint);
    ASSERT_EQ(footprint->layerBytes.size(), 3u); // two blocks and the output layer
    EXPECT_EQ(footprint->wholeBytes, 0u);
    const std::optional<ModelFootprint> withCache = ggufFootprint(path, 1024);
    ASSERT_TRUE(withCache);
    // The output layer holds no cache, every block the same share.
    EXPECT_EQ(withCache->layerBytes[0], footprint->layerBytes[0]);
    EXPECT_GT(withCache->layerBytes[1], footprint->layerBytes[1]);
    EXPECT_EQ(withCache->layerBytes[1] - footprint->layerBytes[1],
              withCache->layerBytes[2] - footprint->layerBytes[2]);
    std::uint64_t sum = 0;
    for (const std::uint64_t bytes : footprint->layerBytes)
        sum += bytes;
    EXPECT_LT(sum, std::uint64_t(QFileInfo(path).size()));
    EXPECT_GT(sum, 0u);

    EXPECT_FALSE(ggufFootprint(corvinta::test::fixturesDir() + QStringLiteral("/ggml-tiny-en.bin")));
    EXPECT_FALSE(ggufFootprint(QStringLiteral("/nowhere.gguf")));
}

// Counts stored as another type (a string, an array of strings or of bytes, a float): the probe
// reads no value as a type it does not hold, which gguf answers with an abort. A file whose
// block count cannot be read has no footprint; another unreadable count takes its default.
TEST(GgufFootprint, CountsOfAnotherTypeAreNotRead)
{
    QTemporaryDir dir;
    const QString tiny = corvinta::test::fixturesDir() + QStringLiteral("/qwen3-tiny.gguf");
    const std::optional<ModelFootprint> real = ggufFootprint(tiny, 0);
    ASSERT_TRUE(real);
    struct Case
    {
        const char* name;
        std::function<void(gguf_context*)> change;
        bool readable;
    };
    const std::vector<Case> cases{
        {"block-count-string", [](gguf_context* g) { gguf_set_val_str(g, "qwen3.block_count", "two"); },
         false},
        {"block-count-float", [](gguf_context* g) { gguf_set_val_f32(g, "qwen3.block_count", 2.0f); }, false},
        {"block-count-strings",
         [](gguf_context* g) {
             const char* blocks[] = {"one", "two"};
             gguf_set_arr_str(g, "qwen3.block_count", blocks, 2);
         },
         false},
        {"head-count-bytes",
         [](gguf_context* g) {
             const uint8_t heads[] = {200, 200, 200, 200, 200, 200, 200, 200};
             gguf_set_arr_data(g, "qwen3.attention.head_count_kv", GGUF_TYPE_UINT8, heads, 8);
         },
         true},
        {"key-length-bool", [](gguf_context* g) { gguf_set_val_bool(g, "qwen3.attention.key_length", true); },
         true},
    };
    for (const Case& c : cases) {
        const QString file = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".gguf"));
        ASSERT_TRUE(corvinta::test::rewriteGguf(tiny, file, c.change)) << c.name;
        const std::optional<ModelFootprint> footprint = ggufFootprint(file, 0);
        EXPECT_EQ(footprint.has_value(), c.readable) << c.name;
        if (footprint && c.readable) {
            EXPECT_EQ(footprint->layerBytes.size(), real->layerBytes.size()) << c.name;
        }
    }
}
