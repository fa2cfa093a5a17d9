#pragma once
// Spring motion for Qt Quick animations: the curve of a damped spring released from rest,
// given as the spring's response (its undamped period, in seconds) and its damping fraction
// (1 = critically damped, below 1 it overshoots once or more).
//
//   NumberAnimation { duration: Motion.springDuration(0.22, 0.78)
//                     easing: Motion.spring(0.22, 0.78) }
//
// The curve runs from 0 to 1 over the time the spring takes to settle within 0.1 % of its
// target, so the animation's duration is that settling time. Thread-safe.
#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace corvinta::ui {

struct SpringParameters
{
    double responseSeconds = 0.55;
    double dampingFraction = 0.825;
};

// Position of the spring (0 at rest before the release, 1 at the target) after `seconds`.
double springPosition(const SpringParameters& spring, double seconds);
// The time after which the spring stays within 0.1 % of its target.
double springSettlingSeconds(const SpringParameters& spring);
// The curve over [0, 1] of the settling time: the exact position at each moment.
QEasingCurve springCurve(const SpringParameters& spring);

} // namespace corvinta::ui

namespace corvinta {

// The QML face of the functions above (singleton Motion).
class Motion : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QEasingCurve spring(double responseSeconds, double dampingFraction) const;
    Q_INVOKABLE int springDuration(double responseSeconds, double dampingFraction) const;
};

} // namespace corvinta
