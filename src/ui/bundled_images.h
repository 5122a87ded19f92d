#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QQuickImageProvider>

// The images compiled into the module, decoded by the program itself. Qt's image reader first
// loads every image-format plugin installed on the machine (and the libraries behind them), which
// costs the window's first frame more than the picture does.
namespace bundled_images {

// The picture in `data`, a PNG file; a null image when it is not one, or when it is larger than
// any picture of the program (4096 pixels a side).
QImage decodePng(QByteArrayView data);
// The PNG file at `path` (a resource), decoded; a null image when it cannot be read or decoded.
QImage readPng(const QString &path);

} // namespace bundled_images

// "image://bundled/NAME": the module's image "images/NAME".
class BundledImageProvider : public QQuickImageProvider
{
public:
    static constexpr const char *id = "bundled";

    BundledImageProvider();
    QImage requestImage(const QString &name, QSize *size, const QSize &requestedSize) override;
};
