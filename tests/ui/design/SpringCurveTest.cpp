// Spring motion: the curve starts and ends where the spring does, overshoots as a damped
// spring of that damping fraction does, and the easing curve follows that motion.
#include "SpringCurve.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace corvinta;

using corvinta::ui::SpringParameters;

namespace {

// One spring per test run; the name becomes part of the test's name.
struct SpringCase
{
    const char* name;
    double response;
    double damping;
};

class SpringCurveTest : public ::testing::TestWithParam<SpringCase>
{
};

TEST_P(SpringCurveTest, FollowsTheDampedSpring)
{
    const SpringParameters spring{GetParam().response, GetParam().damping};
    const double settle = corvinta::ui::springSettlingSeconds(spring);
    ASSERT_GT(settle, 0.0);
    // Settled means within a thousandth of the target.
    EXPECT_LT(std::abs(1.0 - corvinta::ui::springPosition(spring, settle)), 0.001);

    // Peak overshoot of an underdamped spring: exp(-ζπ/√(1-ζ²)); none when ζ ≥ 1.
    double peak = 0.0;
    for (double t = 0; t <= settle; t += settle / 2000.0)
        peak = std::max(peak, corvinta::ui::springPosition(spring, t));
    // A damping of 0.3 gives exp(-0.988), a peak of about 1.372; 0.8 gives about 1.015. The
    // tolerance leaves room for the sampling in 2000 steps.
    const double z = spring.dampingFraction;
    const double expected = z < 1.0 ? 1.0 + std::exp(-z * std::numbers::pi / std::sqrt(1.0 - z * z)) : 1.0;
    EXPECT_NEAR(peak, expected, 0.002);

    const QEasingCurve curve = corvinta::ui::springCurve(spring);
    EXPECT_DOUBLE_EQ(curve.valueForProgress(0.0), 0.0);
    EXPECT_NEAR(curve.valueForProgress(1.0), 1.0, 1e-9);
    // Progress is a share of the settling time. The end is left out because the curve finishes on
    // 1 while the spring may still be up to 0.001 away.
    for (int i = 1; i < 50; ++i) {
        const double progress = i / 50.0;
        EXPECT_NEAR(curve.valueForProgress(progress), corvinta::ui::springPosition(spring, progress * settle),
                    1e-9)
            << "at " << progress;
    }
}

// Damping below, at and above 1 is covered, as the motion differs in kind between them.
INSTANTIATE_TEST_SUITE_P(
    Springs, SpringCurveTest,
    ::testing::Values(SpringCase{"interaction", 0.22, 0.78}, SpringCase{"sidebar", 0.35, 0.8},
                      SpringCase{"overlay", 0.45, 0.85}, SpringCase{"critical", 0.3, 1.0},
                      SpringCase{"overdamped", 0.3, 1.4}, SpringCase{"bouncy", 0.5, 0.3}),
    [](const auto& info) { return std::string(info.param.name); });

// With equal damping the settling time grows in proportion to the response: 0.45 / 0.22 is about
// 2.05.
TEST(SpringCurve, SettlesLaterTheSlowerTheSpring)
{
    const double quick = corvinta::ui::springSettlingSeconds({0.22, 0.78});
    const double slow = corvinta::ui::springSettlingSeconds({0.45, 0.78});
    EXPECT_NEAR(slow / quick, 0.45 / 0.22, 0.05);
}

} // namespace
