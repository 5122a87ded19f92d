// Risk: the program's own PNG decoding draws the logo or the window icon wrong (colours, alpha,
// rows), accepts a file that is not a whole PNG, allocates for a header that claims a huge
// picture, or serves a file from outside the module's images.
#include "ui/bundled_images.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

using bundled_images::decodePng;

// Checks the decoder against Qt's own PNG reader, then against input it must refuse, and last
// checks the image provider that serves the module's pictures. Test images come from two sources:
// files built into the program, and pictures drawn in memory and encoded to PNG bytes. Both arrive
// as plain byte arrays, so decodePng is tried without the provider in between. A null image is how
// both the decoder and the provider report a refusal.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A path that cannot be opened gives an empty array, so callers check the size first; otherwise a
// missing resource would look like a decoding failure.
QByteArray resource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Qt's own reader is the reference: the same pixels, in the same layout.
TEST(BundledImages, DecodesAsQtsReaderDoes)
{
    QImage gradient(7, 5, QImage::Format_ARGB32);
    // Each channel stays within 0 to 255, and alpha runs from 40 at (0, 0) to 40 + 150 + 40 = 230
    // at (6, 4), so no pixel is fully opaque or fully transparent. Neighbouring rows differ, which
    // exposes swapped or shifted rows.
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgba(x * 30, y * 50, 200 - x * 20, 40 + x * 25 + y * 10));
    const struct
    {
        const char *name;
        QByteArray png;
    } cases[] = {
        {"logo", resource(QStringLiteral(":/qt/qml/Zarvo/images/tavrin-logo-white.png"))},
        {"window icon", resource(QStringLiteral(":/icons/com.tavrin.ZarvoUpdater-48.png"))},
        {"translucent gradient", pngOf(gradient)},
        {"opaque grey", pngOf(gradient.convertToFormat(QImage::Format_Grayscale8))},
        {"palette", pngOf(gradient.convertToFormat(QImage::Format_Indexed8))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.png.isEmpty());
        // Both sides are converted to one pixel format, so the comparison does not depend on the
        // format the decoder picks.
        const QImage expected = QImage::fromData(c.png, "PNG").convertToFormat(QImage::Format_RGBA8888);
        const QImage decoded = decodePng(c.png);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.size(), expected.size());
        EXPECT_EQ(decoded.convertToFormat(QImage::Format_RGBA8888), expected);
    }
}

TEST(BundledImages, RefusesWhatIsNotAWholePng)
{
    const QByteArray logo = resource(QStringLiteral(":/qt/qml/Zarvo/images/tavrin-logo-white.png"));
    ASSERT_GT(logo.size(), 100);
    QByteArray flipped = logo;
    // XOR with a non-zero value always changes the byte, while the length stays that of the whole
    // file.
    flipped[logo.size() / 2] = char(flipped[logo.size() / 2] ^ 0x55);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"nothing", QByteArray()},
        {"an HTML page", QByteArrayLiteral("<!DOCTYPE html><html><body>Sign in</body></html>")},
        {"the signature alone", logo.left(8)},
        {"cut in the middle", logo.left(logo.size() / 2)},
        {"a damaged byte", flipped},
        {"wider than 4096", pngOf(QImage(4097, 1, QImage::Format_ARGB32))},
        {"taller than 4096", pngOf(QImage(1, 4097, QImage::Format_ARGB32))},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(decodePng(c.bytes).isNull()) << c.name;
    // The limit itself is allowed: 4096 passes where 4097 was refused.
    EXPECT_FALSE(decodePng(pngOf(QImage(4096, 1, QImage::Format_ARGB32))).isNull());
}

TEST(BundledImages, TheProviderServesTheModulesImagesOnly)
{
    BundledImageProvider provider;
    QSize size;
    const QImage logo = provider.requestImage(QStringLiteral("tavrin-logo-white.png"), &size, QSize());
    EXPECT_EQ(logo.size(), QSize(400, 100));
    EXPECT_EQ(size, QSize(400, 100));
    for (const char *name : {"", "missing.png", "../../../icons/com.tavrin.ZarvoUpdater.png",
                             "..", "/qt/qml/Zarvo/images/tavrin-logo-white.png", "..\\images\\tavrin-logo-white.png"}) {
        // A non-empty size is set before each call, so an empty one afterwards proves that the
        // provider wrote it.
        size = QSize(1, 1);
        EXPECT_TRUE(provider.requestImage(QString::fromLatin1(name), &size, QSize()).isNull()) << name;
        EXPECT_TRUE(size.isEmpty()) << name;
    }
}

} // namespace
