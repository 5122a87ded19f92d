#include "ui/icon_glyph.h"

#include "ui/theme.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <map>

namespace {

// One font object per size; every icon of that size shares it. The sizes are copies of one font
// read once: they share its face instead of each parsing the data again.
const QRawFont &iconFont(int pixelSize)
{
    static const QRawFont base(bundledFontData(BundledFont::icons), pixelSize);
    static std::map<int, QRawFont> fonts;
    auto found = fonts.find(pixelSize);
    if (found == fonts.end()) {
        QRawFont font = base;
        font.setPixelSize(pixelSize);
        found = fonts.emplace(pixelSize, font).first;
    }
    return found->second;
}

} // namespace

IconGlyph::IconGlyph(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void IconGlyph::setGlyph(const QString &glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    updateImplicitSize();
    update();
    emit glyphChanged();
}

void IconGlyph::setPixelSize(int pixelSize)
{
    if (pixelSize == m_pixelSize)
        return;
    m_pixelSize = pixelSize;
    updateImplicitSize();
    update();
    emit pixelSizeChanged();
}

void IconGlyph::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void IconGlyph::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    updateImplicitSize();
}

void IconGlyph::updateImplicitSize()
{
    // Measured once QML has set every property, not for each one on the way.
    if (!isComponentComplete())
        return;
    const QRawFont &font = iconFont(m_pixelSize);
    qreal advance = 0;
    const QList<quint32> indexes = font.glyphIndexesForString(m_glyph);
    for (const QPointF &step : font.advancesForGlyphIndexes(indexes))
        advance += step.x();
    setImplicitSize(advance, font.ascent() + font.descent());
}

void IconGlyph::paint(QPainter *painter)
{
    const QRawFont &font = iconFont(m_pixelSize);
    QGlyphRun run;
    run.setRawFont(font);
    const QList<quint32> indexes = font.glyphIndexesForString(m_glyph);
    run.setGlyphIndexes(indexes);
    QList<QPointF> positions;
    qreal x = 0;
    for (const QPointF &step : font.advancesForGlyphIndexes(indexes)) {
        positions.append(QPointF(x, font.ascent()));
        x += step.x();
    }
    run.setPositions(positions);
    painter->setPen(m_color);
    painter->drawGlyphRun(QPointF(0, 0), run);
}
