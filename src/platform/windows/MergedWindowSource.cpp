#include "MergedWindowSource.h"

#include <algorithm>

namespace corvinta {

MergedWindowSource::MergedWindowSource(QList<WindowSource*> sources, QObject* parent) : WindowSource(parent)
{
    for (WindowSource* source : sources) {
        m_sources.append(source);
        connect(source, &WindowSource::clientAdded, this, &WindowSource::clientAdded);
        connect(source, &WindowSource::activeWindowChanged, this, &WindowSource::activeWindowChanged);
    }
}

MergedWindowSource::~MergedWindowSource() = default;

bool MergedWindowSource::accessGranted()
{
    bool granted = false;
    // Every source is asked: each one reconnects on its own when asked.
    for (const QPointer<WindowSource>& source : m_sources)
        granted = (source && source->accessGranted()) || granted;
    return granted;
}

QList<WindowInfo> MergedWindowSource::clientWindows()
{
    QList<WindowInfo> windows;
    for (const QPointer<WindowSource>& source : m_sources) {
        if (source && source->accessGranted())
            windows += source->clientWindows();
    }
    return windows;
}

bool MergedWindowSource::titlesVisible()
{
    return std::all_of(m_sources.cbegin(), m_sources.cend(), [](const QPointer<WindowSource>& source) {
        return !source || source->titlesVisible();
    });
}

} // namespace corvinta
