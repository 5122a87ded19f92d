// Risk: theme colours drift from the Material reference (wrong CAM16/HCT maths, gamut solver, palette or scheme tones).
#include "color/hct.h"
#include "color/scheme.h"
#include "color/tonal_palette.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The reference and this code run the same double-precision formulas; only
// libm rounding in pow/cbrt/atan2 differs, which stays far below this.
constexpr double kHctTolerance = 1e-9;

// The file is read and parsed once, on the first call, and later calls return the same object. A
// file that can't be opened or parsed leaves an empty object, so the tests assert that something
// was loaded before they compare; a loop over missing vectors would otherwise pass without
// checking anything.
QJsonObject reference()
{
    static const QJsonObject root = [] {
        QFile file(QString::fromUtf8(ZARVO_COLOR_REFERENCE));
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject{};
        return QJsonDocument::fromJson(file.readAll()).object();
    }();
    return root;
}

// Reads the text as hexadecimal, with or without a leading 0x: "0xFF000000" becomes "FF000000" and
// then 4278190080. Text that doesn't parse records a failure and yields 0, and the test goes on,
// because a fatal ASSERT can't be used in a function that returns a value.
uint32_t argbOf(const QJsonValue &value)
{
    QString text = value.toString();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        text = text.mid(2);
    bool ok = false;
    const uint32_t argb = text.toUInt(&ok, 16);
    EXPECT_TRUE(ok) << "not an ARGB value: " << value.toString().toStdString();
    return argb;
}

// Comparing this text rather than the integers makes a failed check print readable channels
// instead of two decimal numbers.
std::string hex(uint32_t argb)
{
    // Room for "0x", eight digits and the terminating null. The format pads with zeros, so 0
    // prints as "0x00000000".
    char buffer[11];
    std::snprintf(buffer, sizeof buffer, "0x%08X", argb);
    return buffer;
}

// A key missing from the reference reads as 0, so a gap there fails the check unless the measured
// value is itself about 0. The tolerance is absolute and the same for all three numbers.
void expectHctNear(const color::Hct &actual, const QJsonObject &expected)
{
    EXPECT_NEAR(actual.hue, expected[QLatin1String("hue")].toDouble(), kHctTolerance);
    EXPECT_NEAR(actual.chroma, expected[QLatin1String("chroma")].toDouble(), kHctTolerance);
    EXPECT_NEAR(actual.tone, expected[QLatin1String("tone")].toDouble(), kHctTolerance);
}

// Needs a loaded reference: with an empty one the lookups end in an empty string, which argbOf
// reports as a failure and turns into 0.
uint32_t seedArgb()
{
    return argbOf(reference()[QLatin1String("seed")].toObject()[QLatin1String("argb")]);
}

// A missing level gives an empty object rather than an error, so the callers check what they get:
// the palette test asserts that it isn't empty, and referenceTone that the tone is a string.
QJsonObject referencePalette(const char *name)
{
    return reference()[QLatin1String("corePaletteOfSeed")].toObject()[QLatin1String(name)].toObject();
}

uint32_t referenceTone(const char *palette, int tone)
{
    // Tones are keyed by their decimal number as text, so tone 80 is looked up as "80".
    const QJsonValue value = referencePalette(palette)[QLatin1String("tones")].toObject()[QString::number(tone)];
    EXPECT_TRUE(value.isString()) << palette << " has no tone " << tone;
    return argbOf(value);
}

TEST(ColorHct, SolvesRequestsLikeTheReference)
{
    const QJsonArray vectors = reference()[QLatin1String("hctFromVectors")].toArray();
    ASSERT_FALSE(vectors.isEmpty()) << "reference not loaded from " << ZARVO_COLOR_REFERENCE;
    for (const QJsonValue &entry : vectors) {
        const QJsonObject vector = entry.toObject();
        const QJsonObject request = vector[QLatin1String("request")].toObject();
        const double hue = request[QLatin1String("hue")].toDouble();
        const double chroma = request[QLatin1String("chroma")].toDouble();
        const double tone = request[QLatin1String("tone")].toDouble();
        SCOPED_TRACE(testing::Message() << "request h=" << hue << " c=" << chroma << " t=" << tone);

        const uint32_t argb = color::argbFromHct(hue, chroma, tone);
        EXPECT_EQ(hex(argb), hex(argbOf(vector[QLatin1String("argb")])));
        // Measures the colour that was obtained, not the one requested: the requested chroma can
        // lie outside sRGB, and rounding to eight bits per channel shifts the values a little. The
        // reference therefore keeps request and result apart.
        expectHctNear(color::hctFromArgb(argb), vector[QLatin1String("result")].toObject());
    }
}

TEST(ColorHct, MeasuresArgbAndRoundTrips)
{
    const QJsonArray vectors = reference()[QLatin1String("argbToHctVectors")].toArray();
    ASSERT_FALSE(vectors.isEmpty()) << "reference not loaded from " << ZARVO_COLOR_REFERENCE;
    for (const QJsonValue &entry : vectors) {
        const QJsonObject vector = entry.toObject();
        SCOPED_TRACE(vector[QLatin1String("name")].toString().toStdString());

        const color::Hct hct = color::hctFromArgb(argbOf(vector[QLatin1String("argb")]));
        expectHctNear(hct, vector);
        // The way back is checked against the reference's own round-trip colour, not the starting
        // one, so the test asks for agreement with the reference rather than for a perfect
        // inverse.
        EXPECT_EQ(hex(color::argbFromHct(hct.hue, hct.chroma, hct.tone)),
                  hex(argbOf(vector[QLatin1String("roundTrip")])));
    }
}

TEST(ColorPalette, CorePaletteOfSeedMatchesReference)
{
    ASSERT_FALSE(reference().isEmpty()) << "reference not loaded from " << ZARVO_COLOR_REFERENCE;
    const color::CorePalette core = color::CorePalette::of(seedArgb());
    // The table holds references into core, so core has to stay a named local that outlives it.
    // Each name serves both as the key in the reference and as the label in a failure.
    const struct {
        const char *name;
        const color::TonalPalette &palette;
    } palettes[] = {
        {"a1_primary", core.primary},   {"a2_secondary", core.secondary},
        {"a3_tertiary", core.tertiary}, {"n1_neutral", core.neutral},
        {"n2_neutralVariant", core.neutralVariant}, {"error", core.error},
    };
    for (const auto &[name, palette] : palettes) {
        SCOPED_TRACE(name);
        const QJsonObject expected = referencePalette(name);
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_NEAR(palette.hue(), expected[QLatin1String("hue")].toDouble(), kHctTolerance);
        EXPECT_NEAR(palette.chroma(), expected[QLatin1String("chroma")].toDouble(), kHctTolerance);

        const QJsonObject key = expected[QLatin1String("keyColor")].toObject();
        expectHctNear(palette.keyColor(), key);
        // The key colour is a measured sRGB colour, so it must be the reference's one.
        expectHctNear(color::hctFromArgb(argbOf(key[QLatin1String("argb")])), key);

        const QJsonObject tones = expected[QLatin1String("tones")].toObject();
        ASSERT_FALSE(tones.isEmpty());
        // The reference decides which tones are checked, so a tone added there is tested without a
        // change here. The assertion above keeps an empty set from passing.
        for (auto it = tones.begin(); it != tones.end(); ++it) {
            const int tone = it.key().toInt();
            SCOPED_TRACE(testing::Message() << "tone " << tone);
            EXPECT_EQ(hex(palette.tone(tone)), hex(argbOf(it.value())));
        }
    }
}

// Tone 99 of yellow hues is blended from 98 and white rather than solved; the
// rows straddle both edges of the yellow band.
TEST(ColorPalette, Tone99OfYellowsBlendsTowardsWhite)
{
    // The band is half open: 105.0 is blended, while 125.0 is solved again. Making either bound
    // strict or inclusive the other way fails a row.
    const struct {
        double hue;
        bool blended;
    } cases[] = {{104.9, false}, {105.0, true}, {115.0, true}, {124.9, true}, {125.0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "hue " << c.hue);
        const color::TonalPalette palette = color::TonalPalette::fromHueAndChroma(c.hue, 48.0);
        const uint32_t a = palette.tone(98);
        const uint32_t b = palette.tone(100);
        uint32_t blend = 0xFF000000u;
        // Averages blue, green and red separately, at shifts 0, 8 and 16, and leaves the opaque
        // alpha alone. Halves round up: channels 0xF6 and 0xFF give 501 / 2 = 250.5, stored as
        // 251, where integer division would give 250.
        for (int shift = 0; shift < 24; shift += 8)
            blend |= uint32_t(std::lround((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2.0)) << shift;
        // The colour tone 99 has without the blending rule, which is what the rows outside the
        // band must get.
        const uint32_t solved = color::argbFromHct(c.hue, 48.0, 99.0);
        // Only a row where the two answers differ can tell the rule apart.
        ASSERT_NE(hex(blend), hex(solved));
        EXPECT_EQ(hex(palette.tone(99)), hex(c.blended ? blend : solved));
    }
}

TEST(ColorScheme, DarkSchemeOfSeedUsesReferenceTones)
{
    ASSERT_FALSE(reference().isEmpty()) << "reference not loaded from " << ZARVO_COLOR_REFERENCE;
    const color::Scheme s = color::darkSchemeFromSeed(seedArgb());
    // Pairs each role with the palette and tone it must come from, so the expected colour is
    // looked up in the reference instead of being written here. Roles may share a source:
    // background and surface are both neutral tone 10. A role is checked only if it has a row.
    const struct {
        const char *role;
        uint32_t actual;
        const char *palette;
        int tone;
    } roles[] = {
        {"primary", s.primary, "a1_primary", 80},
        {"onPrimary", s.onPrimary, "a1_primary", 20},
        {"primaryContainer", s.primaryContainer, "a1_primary", 30},
        {"onPrimaryContainer", s.onPrimaryContainer, "a1_primary", 90},
        {"secondary", s.secondary, "a2_secondary", 80},
        {"onSecondary", s.onSecondary, "a2_secondary", 20},
        {"secondaryContainer", s.secondaryContainer, "a2_secondary", 30},
        {"onSecondaryContainer", s.onSecondaryContainer, "a2_secondary", 90},
        {"tertiary", s.tertiary, "a3_tertiary", 80},
        {"onTertiary", s.onTertiary, "a3_tertiary", 20},
        {"tertiaryContainer", s.tertiaryContainer, "a3_tertiary", 30},
        {"onTertiaryContainer", s.onTertiaryContainer, "a3_tertiary", 90},
        {"error", s.error, "error", 80},
        {"onError", s.onError, "error", 20},
        {"errorContainer", s.errorContainer, "error", 30},
        {"onErrorContainer", s.onErrorContainer, "error", 90},
        {"background", s.background, "n1_neutral", 10},
        {"onBackground", s.onBackground, "n1_neutral", 90},
        {"surface", s.surface, "n1_neutral", 10},
        {"onSurface", s.onSurface, "n1_neutral", 90},
        {"surfaceVariant", s.surfaceVariant, "n2_neutralVariant", 30},
        {"onSurfaceVariant", s.onSurfaceVariant, "n2_neutralVariant", 80},
        {"outline", s.outline, "n2_neutralVariant", 60},
        {"outlineVariant", s.outlineVariant, "n2_neutralVariant", 30},
        {"shadow", s.shadow, "n1_neutral", 0},
        {"scrim", s.scrim, "n1_neutral", 0},
        {"inverseSurface", s.inverseSurface, "n1_neutral", 90},
        {"inverseOnSurface", s.inverseOnSurface, "n1_neutral", 20},
        {"inversePrimary", s.inversePrimary, "a1_primary", 40},
    };
    for (const auto &r : roles) {
        SCOPED_TRACE(r.role);
        EXPECT_EQ(hex(r.actual), hex(referenceTone(r.palette, r.tone)));
    }
}

} // namespace
