#include "color/tonal_palette.h"

#include <cmath>
#include <map>

namespace color {

namespace {

Hct solve(double hue, double chroma, double tone)
{
    return hctFromArgb(argbFromHct(hue, chroma, tone));
}

// Binary search over integer tones for the one closest to 50 whose gamut
// still holds the requested chroma; falls back to the chroma peak.
Hct findKeyColor(double hue, double chroma)
{
    constexpr int kPivotTone = 50;
    // Accept a chroma a hair under the request: 8-bit rounding rarely lands on it exactly.
    constexpr double kEpsilon = 0.01;
    std::map<int, double> cache;
    const auto maxChroma = [&](int tone) {
        auto it = cache.find(tone);
        if (it == cache.end())
            it = cache.emplace(tone, solve(hue, 200.0, tone).chroma).first;
        return it->second;
    };

    int lower = 0;
    int upper = 100;
    while (lower < upper) {
        const int mid = (lower + upper) / 2;
        const bool ascending = maxChroma(mid) < maxChroma(mid + 1);
        if (maxChroma(mid) >= chroma - kEpsilon) {
            // Both halves may hold an answer: keep the one nearer the pivot.
            if (std::abs(lower - kPivotTone) < std::abs(upper - kPivotTone)) {
                upper = mid;
            } else {
                if (lower == mid)
                    return solve(hue, chroma, lower);
                lower = mid;
            }
        } else if (ascending) {
            lower = mid + 1;
        } else {
            // mid may still be the chroma peak.
            upper = mid;
        }
    }
    return solve(hue, chroma, lower);
}

bool isYellow(double hue)
{
    return hue >= 105.0 && hue < 125.0;
}

uint32_t averageArgb(uint32_t a, uint32_t b)
{
    uint32_t result = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const double mean = (((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2.0;
        result |= uint32_t(std::lround(mean)) << shift;
    }
    return result;
}

} // namespace

TonalPalette::TonalPalette(double hue, double chroma, Hct keyColor)
    : m_hue(hue), m_chroma(chroma), m_keyColor(keyColor)
{
}

TonalPalette TonalPalette::fromHueAndChroma(double hue, double chroma)
{
    return TonalPalette(hue, chroma, findKeyColor(hue, chroma));
}

uint32_t TonalPalette::tone(int t) const
{
    // Solving yellows at tone 99 gives a greenish cast; blend towards white instead.
    if (t == 99 && isYellow(m_hue))
        return averageArgb(tone(98), tone(100));
    return argbFromHct(m_hue, m_chroma, t);
}

} // namespace color
