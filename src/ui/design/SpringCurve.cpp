#include "SpringCurve.h"

#include <QMutex>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace corvinta::ui {

namespace {

constexpr double kSettleTolerance = 0.001;

double angularFrequency(const SpringParameters& spring)
{
    return 2.0 * std::numbers::pi / std::max(spring.responseSeconds, 1e-3);
}

} // namespace

double springPosition(const SpringParameters& spring, double t)
{
    if (t <= 0)
        return 0.0;
    const double w = angularFrequency(spring);
    const double z = std::clamp(spring.dampingFraction, 0.0, 10.0);
    if (z < 1.0) {
        const double wd = w * std::sqrt(1.0 - z * z);
        return 1.0 - std::exp(-z * w * t) * (std::cos(wd * t) + (z * w / wd) * std::sin(wd * t));
    }
    if (z == 1.0)
        return 1.0 - std::exp(-w * t) * (1.0 + w * t);
    const double s = w * std::sqrt(z * z - 1.0);
    const double r1 = -z * w + s;
    const double r2 = -z * w - s;
    return 1.0 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

double springSettlingSeconds(const SpringParameters& spring)
{
    // Walk back from far out to the last moment the spring was outside the tolerance.
    const double step = spring.responseSeconds / 200.0;
    double last = 0.0;
    const double horizon = spring.responseSeconds * 20.0;
    for (double t = step; t <= horizon; t += step) {
        if (std::abs(1.0 - springPosition(spring, t)) > kSettleTolerance)
            last = t;
    }
    return last + step;
}

namespace {

// QEasingCurve takes a plain function, so each distinct spring gets a slot of its own: a
// function made from a template that reads that slot's parameters. The application uses a
// handful of springs; past the last slot the last one's curve is shared.
constexpr int kSlots = 32;
struct Slot
{
    SpringParameters spring;
    double settleSeconds = 0;
};
std::array<Slot, kSlots> g_slots;
int g_slotCount = 0;
QMutex g_slotMutex;

template <int N> qreal slotEase(qreal progress)
{
    if (progress >= 1.0)
        return 1.0;
    const Slot& slot = g_slots[N];
    return springPosition(slot.spring, progress * slot.settleSeconds);
}

template <int... N>
constexpr std::array<QEasingCurve::EasingFunction, sizeof...(N)>
makeSlotFunctions(std::integer_sequence<int, N...>)
{
    return {&slotEase<N>...};
}
constexpr auto kSlotFunctions = makeSlotFunctions(std::make_integer_sequence<int, kSlots>{});

int slotFor(const SpringParameters& spring)
{
    QMutexLocker lock(&g_slotMutex);
    for (int i = 0; i < g_slotCount; ++i) {
        if (g_slots[i].spring.responseSeconds == spring.responseSeconds &&
            g_slots[i].spring.dampingFraction == spring.dampingFraction)
            return i;
    }
    if (g_slotCount == kSlots)
        return kSlots - 1;
    g_slots[g_slotCount] = Slot{spring, springSettlingSeconds(spring)};
    return g_slotCount++;
}

} // namespace

QEasingCurve springCurve(const SpringParameters& spring)
{
    QEasingCurve curve;
    curve.setCustomType(kSlotFunctions[slotFor(spring)]);
    return curve;
}

} // namespace corvinta::ui

namespace corvinta {

QEasingCurve Motion::spring(double responseSeconds, double dampingFraction) const
{
    return corvinta::ui::springCurve({responseSeconds, dampingFraction});
}

int Motion::springDuration(double responseSeconds, double dampingFraction) const
{
    return int(std::lround(corvinta::ui::springSettlingSeconds({responseSeconds, dampingFraction}) * 1000.0));
}

} // namespace corvinta
