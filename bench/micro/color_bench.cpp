// Cost of making the theme's colour scheme at start, and of the colour conversions under it.
#include "ui/theme.h"
#include "color/hct.h"
#include "color/scheme.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

void BM_DarkSchemeFromSeed(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(color::darkSchemeFromSeed(Theme::SeedArgb));
}
BENCHMARK(BM_DarkSchemeFromSeed);

// The six palettes alone, without reading tones from them.
void BM_CorePalette(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(color::CorePalette::of(Theme::SeedArgb));
}
BENCHMARK(BM_CorePalette);

// The 216 colours of the 6x6x6 sRGB cube: greys, saturated corners and everything between.
const std::vector<uint32_t> &cubeColours()
{
    static const std::vector<uint32_t> colours = [] {
        std::vector<uint32_t> result;
        for (uint32_t r = 0; r < 256; r += 51)
            for (uint32_t g = 0; g < 256; g += 51)
                for (uint32_t b = 0; b < 256; b += 51)
                    result.push_back(0xFF000000u | r << 16 | g << 8 | b);
        return result;
    }();
    return colours;
}

void BM_HctFromArgb(benchmark::State &state)
{
    const std::vector<uint32_t> &colours = cubeColours();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(color::hctFromArgb(colours[i]));
        i = i + 1 == colours.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HctFromArgb);

// Argument 0: the cube colours back from their own HCT (in gamut). Argument 1: the same hue and
// tone at chroma 200, out of gamut, as the palettes' key-colour search asks.
void BM_ArgbFromHct(benchmark::State &state)
{
    std::vector<color::Hct> requests;
    for (const uint32_t argb : cubeColours()) {
        color::Hct hct = color::hctFromArgb(argb);
        if (state.range(0) == 1)
            hct.chroma = 200.0;
        requests.push_back(hct);
    }
    size_t i = 0;
    for (auto _ : state) {
        const color::Hct &hct = requests[i];
        benchmark::DoNotOptimize(color::argbFromHct(hct.hue, hct.chroma, hct.tone));
        i = i + 1 == requests.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ArgbFromHct)->ArgName("outOfGamut")->Arg(0)->Arg(1);

} // namespace
