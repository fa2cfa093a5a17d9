#pragma once
// Watches the input level while a recording runs: one check a second, and after `minutes`
// of consecutive silent checks (level below 0.02) it asks once for the silence reminder.
// Sound resets the count; the reminder is not repeated within one recording.
//
//   SilenceMonitor monitor([&] { return isRecording; }, [&] { return audio.currentAudioLevel(); });
//   connect(&monitor, &SilenceMonitor::reminderDue, …);
//   monitor.start(minutesFromSettings);
//
// Main thread only: the checks run on the main thread, where the flag and level are published.
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace corvinta {

class SilenceMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr float kSilenceLevel = 0.02f;

    SilenceMonitor(std::function<bool()> isRecording, std::function<float()> level,
                   int checkIntervalMs = 1000, QObject* parent = nullptr);

    // The longest silent stretch a stored setting may ask for; larger values are taken as this.
    static constexpr int kMaxMinutes = 24 * 60;

    // Minutes below 2 count as 1, above kMaxMinutes as kMaxMinutes; the reminder comes after
    // minutes × 60 silent checks.
    static int effectiveMinutes(int minutes) { return minutes < 2 ? 1 : std::min(minutes, kMaxMinutes); }

    void start(int minutes);
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    bool notificationFired() const { return m_fired; }

Q_SIGNALS:
    void reminderDue(int minutes);

private:
    void check();

    std::function<bool()> m_isRecording;
    std::function<float()> m_level;
    QTimer m_timer;
    int m_minutes = 1;
    int m_ticks = 60;
    int m_count = 0;
    bool m_fired = false;
};

} // namespace corvinta
