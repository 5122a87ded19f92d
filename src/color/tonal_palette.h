#pragma once

#include "color/hct.h"

#include <cstdint>

namespace color {

// All tones of one hue and chroma; tones the gamut cannot carry at that
// chroma get the most chroma available.
class TonalPalette
{
public:
    static TonalPalette fromHueAndChroma(double hue, double chroma);

    uint32_t tone(int t) const;
    double hue() const { return m_hue; }
    double chroma() const { return m_chroma; }
    // The colour nearest tone 50 that still reaches the palette's chroma.
    Hct keyColor() const { return m_keyColor; }

private:
    TonalPalette(double hue, double chroma, Hct keyColor);

    double m_hue;
    double m_chroma;
    Hct m_keyColor;
};

} // namespace color
