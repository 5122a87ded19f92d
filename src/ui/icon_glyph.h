#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One glyph of the bundled icon font, drawn straight from the font's data. The font database is
// not asked: it would pick any installed font of the same family first, whatever its format.
class IconGlyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString glyph READ glyph WRITE setGlyph NOTIFY glyphChanged)
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit IconGlyph(QQuickItem *parent = nullptr);

    const QString &glyph() const { return m_glyph; }
    void setGlyph(const QString &glyph);
    int pixelSize() const { return m_pixelSize; }
    void setPixelSize(int pixelSize);
    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

protected:
    void componentComplete() override;

signals:
    void glyphChanged();
    void pixelSizeChanged();
    void colorChanged();

private:
    // As large as the font says a line of text at this size is, so that it lines up as text would.
    void updateImplicitSize();

    QString m_glyph;
    int m_pixelSize = 24;
    QColor m_color = Qt::white;
};
