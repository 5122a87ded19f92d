/*
 * Derives the dark palette and the text styles from one seed colour, and supplies the bytes of the
 * bundled fonts. The constructor works in order: the scheme's colours come first, because the
 * surface tints and the styles are computed from the fields they fill. The styles ask for Roboto
 * by family name, so loadBundledFonts() has to run before text is drawn with them if the bundled
 * faces are to be found.
 */
#include "ui/theme.h"

#include "color/scheme.h"
#include "ui/qml_singleton.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QResource>

namespace {

// The value reads 0xAARRGGBB and its alpha is kept: 0xFF9E9E9E is opaque, with 158 in each colour
// channel.
QColor argb(uint32_t value)
{
    return QColor::fromRgba(value);
}

// The primary colour laid over the surface at the opacity an elevation level shows.
QColor tinted(const QColor &surface, const QColor &tint, double opacity)
{
    // A weighted mean per channel: surface 0.1 and tint 0.9 at opacity 0.05 give 0.1 * 0.95 + 0.9
    // * 0.05 = 0.14. The result is opaque.
    return QColor::fromRgbF(float(surface.redF() * (1 - opacity) + tint.redF() * opacity),
                            float(surface.greenF() * (1 - opacity) + tint.greenF() * opacity),
                            float(surface.blueF() * (1 - opacity) + tint.blueF() * opacity));
}

TextStyle style(int pixelSize, QFont::Weight weight, double letterSpacing, const QColor &color)
{
    TextStyle result;
    result.font = QFont(QStringLiteral("Roboto"));
    result.font.setPixelSize(pixelSize);
    result.font.setWeight(weight);
    // Absolute spacing is in pixels, not a share of the font size: 0.5 widens each gap by half a
    // pixel.
    result.font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    result.color = color;
    return result;
}

} // namespace

Theme::Theme(quint32 seedArgb)
{
    const color::Scheme scheme = color::darkSchemeFromSeed(seedArgb);
    m_seed = argb(seedArgb);
    m_primary = argb(scheme.primary);
    m_onPrimary = argb(scheme.onPrimary);
    m_primaryContainer = argb(scheme.primaryContainer);
    m_onPrimaryContainer = argb(scheme.onPrimaryContainer);
    m_secondaryContainer = argb(scheme.secondaryContainer);
    m_onSecondaryContainer = argb(scheme.onSecondaryContainer);
    m_error = argb(scheme.error);
    m_background = QColor(0, 0, 0); // every page is black
    m_onBackground = argb(scheme.onBackground);
    m_surface = argb(scheme.surface);
    m_onSurface = argb(scheme.onSurface);
    m_surfaceVariant = argb(scheme.surfaceVariant);
    m_onSurfaceVariant = argb(scheme.onSurfaceVariant);
    m_outline = argb(scheme.outline);
    m_scrim = argb(scheme.scrim);
    m_surface1 = tinted(m_surface, m_primary, 0.05);
    m_surface2 = tinted(m_surface, m_primary, 0.08);
    m_surface3 = tinted(m_surface, m_primary, 0.11);
    m_primaryColorDark = QColor(0, 0, 0);
    m_strongText = QColor(255, 255, 255);

    // Dark typography: light titles; the body styles are grey.
    const QColor grey = argb(0xFF9E9E9E);
    m_titleLarge = style(58, QFont::Normal, 0, m_onSurface);
    m_titleMedium = style(38, QFont::Medium, 0.15, m_onSurface);
    m_titleSmall = style(24, QFont::Medium, 0.1, m_onSurface);
    m_bodyLarge = style(22, QFont::Normal, 0.5, grey);
    m_bodyMedium = style(20, QFont::Normal, 0.25, grey);
    // Below the two body styles, at their scale: the line that gives a failure's cause.
    m_bodySmall = style(16, QFont::Normal, 0.4, grey);
    m_labelLarge = style(14, QFont::Medium, 0.1, m_primary);
    m_defaultText = style(14, QFont::Normal, 0.25, m_onSurface);
}

Theme *Theme::create(QQmlEngine *, QJSEngine *engine)
{
    return ui::singletonFor(themeProvider, engine);
}

const state::Provider<Theme> themeProvider{"themeProvider", [](state::Scope &) { return std::make_shared<Theme>(Theme::SeedArgb); }};

QByteArray bundledFontData(BundledFont font)
{
    const char *path = nullptr;
    switch (font) {
    case BundledFont::regular:
        path = ":/fonts/Roboto-Regular.ttf";
        break;
    case BundledFont::medium:
        path = ":/fonts/Roboto-Medium.ttf";
        break;
    case BundledFont::bold:
        path = ":/fonts/Roboto-Bold.ttf";
        break;
    case BundledFont::icons:
        path = ":/fonts/MaterialIcons-Regular.ttf";
        break;
    }
    const QResource resource(QString::fromLatin1(path));
    // The bytes are handed out as stored, so a compressed entry would reach the font code still
    // packed.
    Q_ASSERT(resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression);
    // Nothing is copied: the array points into the resource's own memory, which must stay
    // registered for as long as a font uses it.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size());
}

void loadBundledFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    // The flag lasts for the whole process, so later calls neither register the fonts again nor
    // reset the default font.
    loaded = true;
    for (BundledFont font : {BundledFont::regular, BundledFont::medium, BundledFont::bold})
        QFontDatabase::addApplicationFontFromData(bundledFontData(font));
    QFont font(QStringLiteral("Roboto"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}
