#pragma once
// Scales a picture into a given size with its aspect ratio kept, the rest black:
//   QImage thumb = fitImage(frame, QSize(64, 36));
#include <QImage>
#include <QSize>

namespace corvinta {

// `source` in `size` pixels (RGB32); the picture itself when it already has that size.
QImage fitImage(const QImage& source, QSize size);

} // namespace corvinta
