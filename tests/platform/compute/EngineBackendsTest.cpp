// The CPU back end as the application loads it: the best variant for this processor from the
// folder of libggml, and a pool of compute threads for a context.
#include "EngineBackends.h"

#include "TestSupport.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <ggml-backend.h>
#include <gtest/gtest.h>

using namespace corvinta::compute;

namespace {

// The CPU variants the build ships, best first, with the processor flags each one needs in the
// kernel's own names: the kernel lists a flag only when the processor has it and the kernel
// saves its registers, so these are what may run here.
struct ShippedVariant
{
    const char* name;
    QByteArrayList flags;
};
const QByteArrayList kAvx2{"sse4_2", "avx", "f16c", "fma", "bmi2", "avx2"};
const QByteArrayList kAvx512 =
    kAvx2 + QByteArrayList{"avx512f", "avx512cd", "avx512vl", "avx512dq", "avx512bw"};
const QList<ShippedVariant> kShippedVariants{
    {"zen4", kAvx512 + QByteArrayList{"avx512vbmi", "avx512_vnni", "avx512_bf16"}},
    {"icelake", kAvx512 + QByteArrayList{"avx512vbmi", "avx512_vnni"}},
    {"skylakex", kAvx512},
    {"alderlake", kAvx2 + QByteArrayList{"avx_vnni"}},
    {"haswell", kAvx2},
    {"sse42", {"sse4_2"}},
    {"x64", {}},
};

QSet<QByteArray> processorFlags()
{
    QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
    if (!cpuinfo.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : cpuinfo.readAll().split('\n')) {
        if (line.startsWith("flags")) {
            const QByteArrayList flags = line.mid(line.indexOf(':') + 1).simplified().split(' ');
            return {flags.begin(), flags.end()};
        }
    }
    return {};
}

} // namespace

TEST(EngineBackends, LoadTheVariantAskedForFromBesideLibggml)
{
    ASSERT_TRUE(loadEngineBackends());
    const QString variant = loadedCpuVariant();
    ASSERT_FALSE(variant.isEmpty());
    EXPECT_NE(ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU), nullptr);
    // A second call keeps the first choice.
    EXPECT_TRUE(loadEngineBackends(QStringLiteral("haswell")));
    EXPECT_EQ(loadedCpuVariant(), variant);
#ifdef GGML_BACKEND_DL
    const QDir dir(engineBackendDirectory());
    EXPECT_TRUE(dir.exists(QStringLiteral("libggml-cpu-%1.so").arg(variant))) << dir.path().toStdString();
#else
    EXPECT_EQ(variant, QStringLiteral("built-in"));
#endif
}

TEST(EngineBackends, AThreadPoolHasTheThreadsAskedFor)
{
    ASSERT_TRUE(loadEngineBackends());
    for (const int threads : {1, 2}) {
        EngineThreadPool pool(threads);
        EXPECT_NE(pool.get(), nullptr);
        EXPECT_EQ(pool.threads(), threads);
    }
    EngineThreadPool none(0);
    EXPECT_EQ(none.threads(), 1);
}

#ifdef GGML_BACKEND_DL
TEST(EngineBackends, TheModuleFolderHoldsTheShippedVariantsOnly)
{
    ASSERT_TRUE(loadEngineBackends());
    QStringList shipped;
    for (const ShippedVariant& variant : kShippedVariants)
        shipped << QStringLiteral("libggml-cpu-%1.so").arg(QLatin1String(variant.name));
    QStringList found =
        QDir(engineBackendDirectory()).entryList({QStringLiteral("libggml-cpu-*.so")}, QDir::Files);
    shipped.sort();
    found.sort();
    // Never the AMX variant (see EngineBackends.h), nor one of the empty variants left unbuilt.
    EXPECT_EQ(found, shipped);
}

TEST(EngineBackends, TheVariantLoadedIsTheBestThisProcessorRuns)
{
    const QSet<QByteArray> flags = processorFlags();
    ASSERT_FALSE(flags.isEmpty());
    QString best;
    for (const ShippedVariant& variant : kShippedVariants) {
        if (std::all_of(variant.flags.begin(), variant.flags.end(),
                        [&](const QByteArray& f) { return flags.contains(f); })) {
            best = QLatin1String(variant.name);
            break;
        }
    }
    ASSERT_TRUE(loadEngineBackends());
    EXPECT_EQ(loadedCpuVariant(), best);
}
#endif
