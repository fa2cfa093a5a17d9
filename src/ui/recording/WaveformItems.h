#pragma once
// The two waveforms of the recording screens, each one painted item:
//   WaveformView { audioLevels: audio.audioLevels; accentColor: Theme.accent; barCount: 80 }
//   LiveWaveform { levels: audio.audioLevels; isPaused: audio.isPaused; bars: 5 }
// WaveformView draws recording::waveformBars() and repaints when its inputs change;
// LiveWaveform draws recording::liveBarHeight() on its own frame timer (at most every
// `frameIntervalMs`, 1/24 s by default) while it is visible. Main thread only.
#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace corvinta {

class WaveformView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<float> audioLevels READ audioLevels WRITE setAudioLevels NOTIFY audioLevelsChanged)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY accentColorChanged)
    Q_PROPERTY(int barCount READ barCount WRITE setBarCount NOTIFY barCountChanged)
public:
    explicit WaveformView(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QList<float> audioLevels() const { return m_levels; }
    void setAudioLevels(const QList<float>& levels);
    QColor accentColor() const { return m_accent; }
    void setAccentColor(const QColor& color);
    int barCount() const { return m_barCount; }
    void setBarCount(int count);
    // The bars as last painted, for tests: x, y, width, height of bar `index`.
    Q_INVOKABLE QRectF barRect(int index) const;

Q_SIGNALS:
    void audioLevelsChanged();
    void accentColorChanged();
    void barCountChanged();

private:
    QList<float> m_levels;
    QColor m_accent = Qt::black;
    int m_barCount = 80;
};

class LiveWaveform : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<float> levels READ levels WRITE setLevels NOTIFY levelsChanged)
    Q_PROPERTY(bool isPaused READ isPaused WRITE setIsPaused NOTIFY isPausedChanged)
    Q_PROPERTY(int bars READ bars WRITE setBars NOTIFY barsChanged)
    Q_PROPERTY(
        int frameIntervalMs READ frameIntervalMs WRITE setFrameIntervalMs NOTIFY frameIntervalMsChanged)
public:
    explicit LiveWaveform(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QList<float> levels() const { return m_levels; }
    void setLevels(const QList<float>& levels);
    bool isPaused() const { return m_paused; }
    void setIsPaused(bool paused);
    int bars() const { return m_bars; }
    void setBars(int bars);
    int frameIntervalMs() const { return m_frames.interval(); }
    void setFrameIntervalMs(int ms);
    // The height bar `index` has now.
    Q_INVOKABLE double barHeight(int index) const;

Q_SIGNALS:
    void levelsChanged();
    void isPausedChanged();
    void barsChanged();
    void frameIntervalMsChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void updateTimer();
    double frameTime() const;

    QList<float> m_levels;
    bool m_paused = false;
    int m_bars = 5;
    QTimer m_frames;
};

} // namespace corvinta
