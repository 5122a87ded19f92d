/*
 * Builds a dark colour scheme from one seed colour in two steps. The seed's hue and chroma fix six
 * tonal palettes, and each role is then one tone of one palette. The seed's own tone is never
 * read, so seeds of equal hue and chroma give the same scheme however light or dark they are.
 */
#include "color/scheme.h"

#include <algorithm>

namespace color {

// A seed of chroma 20 gets a primary of 48, one of chroma 70 keeps its 70. The error palette
// ignores the seed.
CorePalette CorePalette::of(uint32_t seedArgb)
{
    const Hct seed = hctFromArgb(seedArgb);
    // Dull seeds still get a lively primary; the other accents stay muted.
    return CorePalette{
        TonalPalette::fromHueAndChroma(seed.hue, std::max(48.0, seed.chroma)),
        TonalPalette::fromHueAndChroma(seed.hue, 16.0),
        TonalPalette::fromHueAndChroma(seed.hue + 60.0, 24.0),
        TonalPalette::fromHueAndChroma(seed.hue, 4.0),
        TonalPalette::fromHueAndChroma(seed.hue, 8.0),
        TonalPalette::fromHueAndChroma(25.0, 84.0),
    };
}

Scheme darkSchemeFromSeed(uint32_t seedArgb)
{
    const CorePalette p = CorePalette::of(seedArgb);
    Scheme s{};
    // Each accent's text colour lies 60 tones from its fill, 80 against 20 and 90 against 30, a
    // contrast above 7:1.
    s.primary = p.primary.tone(80);
    s.onPrimary = p.primary.tone(20);
    s.primaryContainer = p.primary.tone(30);
    s.onPrimaryContainer = p.primary.tone(90);
    s.secondary = p.secondary.tone(80);
    s.onSecondary = p.secondary.tone(20);
    s.secondaryContainer = p.secondary.tone(30);
    s.onSecondaryContainer = p.secondary.tone(90);
    s.tertiary = p.tertiary.tone(80);
    s.onTertiary = p.tertiary.tone(20);
    s.tertiaryContainer = p.tertiary.tone(30);
    s.onTertiaryContainer = p.tertiary.tone(90);
    s.error = p.error.tone(80);
    s.onError = p.error.tone(20);
    s.errorContainer = p.error.tone(30);
    s.onErrorContainer = p.error.tone(90);
    s.background = p.neutral.tone(10);
    s.onBackground = p.neutral.tone(90);
    s.surface = p.neutral.tone(10);
    s.onSurface = p.neutral.tone(90);
    s.surfaceVariant = p.neutralVariant.tone(30);
    s.onSurfaceVariant = p.neutralVariant.tone(80);
    s.outline = p.neutralVariant.tone(60);
    s.outlineVariant = p.neutralVariant.tone(30);
    // Tone 0 is black whatever the palette's hue.
    s.shadow = p.neutral.tone(0);
    s.scrim = p.neutral.tone(0);
    s.inverseSurface = p.neutral.tone(90);
    s.inverseOnSurface = p.neutral.tone(20);
    s.inversePrimary = p.primary.tone(40);
    return s;
}

} // namespace color
