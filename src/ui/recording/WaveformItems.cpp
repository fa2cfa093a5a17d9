/*
 * Paints two bar displays from lists of levels, asking the recording helpers for the geometry
 * whenever it is needed instead of caching shapes. The setters store a value, emit its signal and,
 * where the picture depends on it at once, call update(), which only schedules a paint. The first
 * view changes with its inputs and size alone. The live one also depends on the clock, so a timer
 * drives it, and that timer runs only while the item is visible and in a window.
 */
#include "WaveformItems.h"

#include "RecordingFormat.h"

#include <QDateTime>
#include <QPainter>
#include <QPainterPath>

namespace corvinta {

WaveformView::WaveformView(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void WaveformView::setAudioLevels(const QList<float>& levels)
{
    if (levels == m_levels)
        return;
    m_levels = levels;
    Q_EMIT audioLevelsChanged();
    update();
}

void WaveformView::setAccentColor(const QColor& color)
{
    if (color == m_accent)
        return;
    m_accent = color;
    Q_EMIT accentColorChanged();
    update();
}

void WaveformView::setBarCount(int count)
{
    // Clamped before the comparison, so 0 or -3 becomes 1, and nothing is emitted when the count
    // already is 1.
    count = std::max(1, count);
    if (count == m_barCount)
        return;
    m_barCount = count;
    Q_EMIT barCountChanged();
    update();
}

QRectF WaveformView::barRect(int index) const
{
    // Computed afresh with the same arguments as paint(); an index out of range gives an empty
    // rectangle.
    const QList<recording::WaveformBar> bars =
        recording::waveformBars(m_levels, m_barCount, QSizeF(width(), height()));
    return index >= 0 && index < bars.size() ? bars[index].rect : QRectF();
}

void WaveformView::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (const recording::WaveformBar& bar :
         recording::waveformBars(m_levels, m_barCount, QSizeF(width(), height()))) {
        QColor color = m_accent;
        // The bar's opacity scales the accent's own alpha instead of replacing it: an accent at
        // 0.5 and a bar at 0.4 paint at 0.2.
        color.setAlphaF(float(color.alphaF() * bar.opacity));
        painter->setBrush(color);
        painter->drawRoundedRect(bar.rect, bar.cornerRadius, bar.cornerRadius);
    }
}

LiveWaveform::LiveWaveform(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitWidth(m_bars * 8);
    setImplicitHeight(20);
    // Integer division makes this 41 ms.
    m_frames.setInterval(1000 / 24);
    connect(&m_frames, &QTimer::timeout, this, [this] { update(); });
    // The parent may have put the item in a window while the base was being constructed, when this
    // class's itemChange() could not be reached yet, so the timer is settled here once.
    updateTimer();
}

void LiveWaveform::setLevels(const QList<float>& levels)
{
    if (levels == m_levels)
        return;
    m_levels = levels;
    // No update() here: the next timer tick draws the new levels, so a fast source of levels does
    // not raise the frame rate.
    Q_EMIT levelsChanged();
}

void LiveWaveform::setIsPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    Q_EMIT isPausedChanged();
    update();
}

void LiveWaveform::setBars(int bars)
{
    bars = std::max(1, bars);
    if (bars == m_bars)
        return;
    m_bars = bars;
    setImplicitWidth(m_bars * 8);
    Q_EMIT barsChanged();
    update();
}

void LiveWaveform::setFrameIntervalMs(int ms)
{
    if (ms == m_frames.interval())
        return;
    m_frames.setInterval(std::max(1, ms));
    Q_EMIT frameIntervalMsChanged();
}

void LiveWaveform::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickPaintedItem::itemChange(change, value);
    // An item can enter or leave a window without its own visibility changing, so both events are
    // watched.
    if (change == ItemVisibleHasChanged || change == ItemSceneChange)
        updateTimer();
}

void LiveWaveform::updateTimer()
{
    if (isVisible() && window())
        m_frames.start();
    else
        m_frames.stop();
}

double LiveWaveform::frameTime() const
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

double LiveWaveform::barHeight(int index) const
{
    return recording::liveBarHeight(m_levels, m_paused, m_bars, index, frameTime());
}

void LiveWaveform::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgbF(1, 1, 1, m_paused ? 0.18f : 0.8f));
    // Read once per frame, so that the bars of one picture belong to the same moment.
    const double t = frameTime();
    const double barWidth = 3.5;
    const double spacing = 3;
    // Gaps lie between bars only: five bars take 5 × 3.5 + 4 × 3 = 29.5, and in an item 40 wide
    // the row starts at 5.25.
    const double total = m_bars * barWidth + (m_bars - 1) * spacing;
    const double left = (width() - total) / 2;
    for (int i = 0; i < m_bars; ++i) {
        // Held to the item's height, so the centred bar never starts above the top edge: 30 in an
        // item 20 high becomes 20, at y = 0.
        const double h = std::min(recording::liveBarHeight(m_levels, m_paused, m_bars, i, t), height());
        const QRectF rect(left + i * (barWidth + spacing), (height() - h) / 2, barWidth, h);
        painter->drawRoundedRect(rect, 2, 2);
    }
}

} // namespace corvinta
