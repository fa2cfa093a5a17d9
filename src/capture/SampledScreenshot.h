#pragma once
// One screenshot the sampler saved: its id, the seconds since the recording started (unrounded,
// may be negative) and its JPEG file. Becomes a meeting's screenshot record when the
// recording stops.
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

struct SampledScreenshot
{
    QUuid id;
    double timestamp = 0;
    QUrl imageFileURL;

    // "%d:%02d" of the whole seconds (minutes, then seconds).
    QString formattedTimestamp() const;
};
Q_DECLARE_METATYPE(SampledScreenshot)
