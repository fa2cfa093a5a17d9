#pragma once
// A full-screen snapshot's JPEG file in a meeting's screenshot folder. Snapshots of the same
// second share a stem: the first is "<stem>.jpg", the next "<stem>_2.jpg", and so on, and two
// written at once (a snapshot and the sampler's, or two clicks) never take the same name.
// Safe to call from any thread.

#include <QImage>
#include <QString>

namespace corvinta {

// Writes `image` in `folder` (created when missing) under the first free name of `stem`; the
// name, or empty when the image is null or the folder cannot take the file.
QString writeSnapshotFile(const QImage& image, const QString& folder, const QString& stem);

} // namespace corvinta
