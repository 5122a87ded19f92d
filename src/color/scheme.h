/*
 * Carries a theme from seed to roles as plain values: CorePalette holds the palettes, Scheme the
 * finished colours picked from them.
 */
#pragma once

#include "color/tonal_palette.h"

#include <cstdint>

namespace color {

// The six palettes a theme is built from, all derived from one seed colour.
struct CorePalette {
    // The order counts: CorePalette::of fills these by position, and since all share one type a
    // swap would still compile.
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;

    static CorePalette of(uint32_t seedArgb);
};

// Colour roles, as ARGB.
struct Scheme {
    // A role added here but not set in darkSchemeFromSeed stays 0, which as ARGB is fully
    // transparent black.
    uint32_t primary;
    uint32_t onPrimary;
    uint32_t primaryContainer;
    uint32_t onPrimaryContainer;
    uint32_t secondary;
    uint32_t onSecondary;
    uint32_t secondaryContainer;
    uint32_t onSecondaryContainer;
    uint32_t tertiary;
    uint32_t onTertiary;
    uint32_t tertiaryContainer;
    uint32_t onTertiaryContainer;
    uint32_t error;
    uint32_t onError;
    uint32_t errorContainer;
    uint32_t onErrorContainer;
    uint32_t background;
    uint32_t onBackground;
    uint32_t surface;
    uint32_t onSurface;
    uint32_t surfaceVariant;
    uint32_t onSurfaceVariant;
    uint32_t outline;
    uint32_t outlineVariant;
    uint32_t shadow;
    uint32_t scrim;
    uint32_t inverseSurface;
    uint32_t inverseOnSurface;
    uint32_t inversePrimary;
};

Scheme darkSchemeFromSeed(uint32_t seedArgb);

} // namespace color
