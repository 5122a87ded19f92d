#pragma once

#include <array>
#include <cstdint>

namespace color {

// Hue and chroma come from CAM16, tone is CIE L*: perceptually even steps in
// every axis, which is what tonal palettes rely on.
struct Hct {
    double hue;
    double chroma;
    double tone;
};

// CAM16 surround/adaptation parameters, precomputed once per environment.
struct ViewingConditions {
    double n;
    double aw;
    double nbb;
    double ncb;
    double c;
    double nc;
    std::array<double, 3> rgbD;
    double fl;
    double flRoot;
    double z;

    static ViewingConditions make(const std::array<double, 3> &whitePoint, double adaptingLuminance,
                                  double backgroundLstar, double surround, bool discountingIlluminant);
    // D65, 200/pi * Y(L* 50) / 100 cd/m², background L* 50, average surround.
    static const ViewingConditions &standard();
};

struct Cam16 {
    double hue;
    double chroma;
    double j;
};

Cam16 cam16FromArgb(uint32_t argb, const ViewingConditions &vc = ViewingConditions::standard());

double linearized(int component);        // 0..255 -> linear 0..100
int delinearized(double linearComponent);// linear 0..100 -> 0..255, rounded and clamped
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(uint32_t argb);
uint32_t argbFromLstar(double lstar);

Hct hctFromArgb(uint32_t argb);
// Closest sRGB colour with exactly the requested hue and tone; chroma is
// reduced when the request is out of gamut.
uint32_t argbFromHct(double hue, double chroma, double tone);

} // namespace color
