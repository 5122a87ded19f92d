#pragma once

#include "state/scope.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// One named text style: a font and its colour.
class TextStyle
{
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QFont font MEMBER font CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)

public:
    QFont font;
    QColor color;
};

// The application's one theme: a dark Material scheme generated from the maker's brown seed,
// with a black background. Made once, on first use; it never changes.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor seed MEMBER m_seed CONSTANT)
    Q_PROPERTY(QColor primary MEMBER m_primary CONSTANT)
    Q_PROPERTY(QColor onPrimary MEMBER m_onPrimary CONSTANT)
    Q_PROPERTY(QColor primaryContainer MEMBER m_primaryContainer CONSTANT)
    Q_PROPERTY(QColor onPrimaryContainer MEMBER m_onPrimaryContainer CONSTANT)
    Q_PROPERTY(QColor secondaryContainer MEMBER m_secondaryContainer CONSTANT)
    Q_PROPERTY(QColor onSecondaryContainer MEMBER m_onSecondaryContainer CONSTANT)
    Q_PROPERTY(QColor error MEMBER m_error CONSTANT)
    Q_PROPERTY(QColor background MEMBER m_background CONSTANT)
    Q_PROPERTY(QColor onBackground MEMBER m_onBackground CONSTANT)
    Q_PROPERTY(QColor surface MEMBER m_surface CONSTANT)
    Q_PROPERTY(QColor onSurface MEMBER m_onSurface CONSTANT)
    Q_PROPERTY(QColor surfaceVariant MEMBER m_surfaceVariant CONSTANT)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER m_onSurfaceVariant CONSTANT)
    Q_PROPERTY(QColor outline MEMBER m_outline CONSTANT)
    Q_PROPERTY(QColor scrim MEMBER m_scrim CONSTANT)
    // Tonal surfaces: the surface tinted with the primary colour, as elevation shows it.
    Q_PROPERTY(QColor surface1 MEMBER m_surface1 CONSTANT)
    Q_PROPERTY(QColor surface2 MEMBER m_surface2 CONSTANT)
    Q_PROPERTY(QColor surface3 MEMBER m_surface3 CONSTANT)
    Q_PROPERTY(QColor primaryColorDark MEMBER m_primaryColorDark CONSTANT)
    // Text at full strength: the device tiles' titles and the big buttons' labels.
    Q_PROPERTY(QColor strongText MEMBER m_strongText CONSTANT)

    Q_PROPERTY(TextStyle titleLarge MEMBER m_titleLarge CONSTANT)
    Q_PROPERTY(TextStyle titleMedium MEMBER m_titleMedium CONSTANT)
    Q_PROPERTY(TextStyle titleSmall MEMBER m_titleSmall CONSTANT)
    Q_PROPERTY(TextStyle bodyLarge MEMBER m_bodyLarge CONSTANT)
    Q_PROPERTY(TextStyle bodyMedium MEMBER m_bodyMedium CONSTANT)
    Q_PROPERTY(TextStyle bodySmall MEMBER m_bodySmall CONSTANT)
    Q_PROPERTY(TextStyle labelLarge MEMBER m_labelLarge CONSTANT)
    Q_PROPERTY(TextStyle defaultText MEMBER m_defaultText CONSTANT)

    Q_PROPERTY(int themeAnimationDuration READ themeAnimationDuration CONSTANT)

public:
    static constexpr quint32 SeedArgb = 0xFF453C31;

    explicit Theme(quint32 seedArgb);
    static Theme *create(QQmlEngine *, QJSEngine *engine);

    int themeAnimationDuration() const { return 200; }

    QColor primary() const { return m_primary; }
    QColor error() const { return m_error; }
    QColor background() const { return m_background; }
    QColor onBackground() const { return m_onBackground; }
    QColor surface() const { return m_surface; }
    QColor primaryColorDark() const { return m_primaryColorDark; }
    const TextStyle &titleLarge() const { return m_titleLarge; }
    const TextStyle &titleMedium() const { return m_titleMedium; }
    const TextStyle &titleSmall() const { return m_titleSmall; }
    const TextStyle &bodyLarge() const { return m_bodyLarge; }
    const TextStyle &bodyMedium() const { return m_bodyMedium; }
    const TextStyle &bodySmall() const { return m_bodySmall; }

private:
    QColor m_seed, m_primary, m_onPrimary, m_primaryContainer, m_onPrimaryContainer, m_secondaryContainer,
        m_onSecondaryContainer, m_error, m_background, m_onBackground, m_surface, m_onSurface, m_surfaceVariant,
        m_onSurfaceVariant, m_outline, m_scrim, m_surface1, m_surface2, m_surface3, m_primaryColorDark, m_strongText;
    TextStyle m_titleLarge, m_titleMedium, m_titleSmall, m_bodyLarge, m_bodyMedium, m_bodySmall, m_labelLarge,
        m_defaultText;
};

extern const state::Provider<Theme> themeProvider;

// The fonts that ship inside the program.
enum class BundledFont { regular, medium, bold, icons };
// A font's bytes, read in place from the program's resources (they are stored uncompressed).
QByteArray bundledFontData(BundledFont font);

// Makes the bundled Roboto known to the font database and the default font. The icon font is
// drawn by IconGlyph from its data.
void loadBundledFonts();
