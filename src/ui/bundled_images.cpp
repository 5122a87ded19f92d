#include "ui/bundled_images.h"

#include <QFile>

#include <png.h>

namespace bundled_images {

QImage decodePng(QByteArrayView data)
{
    constexpr png_uint_32 largestSide = 4096;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), size_t(data.size())))
        return {};
    if (png.width == 0 || png.height == 0 || png.width > largestSide || png.height > largestSide) {
        png_image_free(&png);
        return {};
    }
    // Straight RGBA bytes, as QImage's RGBA8888 lays them out whatever the byte order.
    png.format = PNG_FORMAT_RGBA;
    QImage image(int(png.width), int(png.height), QImage::Format_RGBA8888);
    if (image.isNull()) {
        png_image_free(&png);
        return {};
    }
    // On failure libpng frees what it holds itself.
    if (!png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr))
        return {};
    return image;
}

QImage readPng(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodePng(file.readAll());
}

} // namespace bundled_images

BundledImageProvider::BundledImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage BundledImageProvider::requestImage(const QString &name, QSize *size, const QSize &)
{
    QImage image;
    // A bare file name: nothing outside the module's images.
    if (!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != u".." && name != u".")
        image = bundled_images::readPng(QStringLiteral(":/qt/qml/Zarvo/images/") + name);
    if (size)
        *size = image.size();
    return image;
}
