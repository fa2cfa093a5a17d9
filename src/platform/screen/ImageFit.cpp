/*
 * Scales a picture to fit inside the requested size and centres it on black, skipping the steps
 * that matching sizes make needless.
 */
#include "ImageFit.h"

#include <QPainter>

namespace corvinta {

QImage fitImage(const QImage& source, QSize size)
{
    const QImage rgb =
        source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    if (rgb.size() == size)
        return rgb;
    const QImage scaled = rgb.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.size() == size)
        return scaled;
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    // A 1920 x 1080 picture in 64 x 64 becomes 64 x 36, drawn 14 pixels down.
    painter.drawImage(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2),
                      scaled);
    painter.end();
    return canvas;
}

} // namespace corvinta
