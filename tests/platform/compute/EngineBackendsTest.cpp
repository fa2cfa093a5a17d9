// The CPU back end as the application loads it: the best variant for this processor from the
// folder of libggml, and a pool of compute threads for a context.
#include "EngineBackends.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <ggml-backend.h>
#include <gtest/gtest.h>

using namespace corvinta::compute;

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
    EXPECT_TRUE(dir.exists(QStringLiteral("libggml-cpu-x64.so")));
    // The AMX variant is never offered (see EngineBackends.h).
    EXPECT_FALSE(dir.exists(QStringLiteral("libggml-cpu-sapphirerapids.so")));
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
