#pragma once
// Loads ggml's CPU back end before the first case, as the application does before its first
// model. CORVINTA_TEST_CPU_VARIANT ("x64", "haswell", ...) runs every case of the executable on
// that variant instead of the best one for this processor, as on an older processor.
// CORVINTA_TEST_EXPECTED_CPU_VARIANT names the variant the choice must come to (the tests run
// on emulated processors set it).
//
//   const auto* const g_backends = ::testing::AddGlobalTestEnvironment(new CpuVariantEnvironment);
#include "EngineBackends.h"

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace corvinta::test {

class CpuVariantEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const QString variant = qEnvironmentVariable("CORVINTA_TEST_CPU_VARIANT");
        ASSERT_TRUE(compute::loadEngineBackends(variant));
        const QString expected =
            variant.isEmpty() ? qEnvironmentVariable("CORVINTA_TEST_EXPECTED_CPU_VARIANT") : variant;
        if (!expected.isEmpty()) {
            ASSERT_EQ(compute::loadedCpuVariant(), expected);
        }
    }
};

} // namespace corvinta::test
