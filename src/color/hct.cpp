/*
 * Converts between 8-bit ARGB and hue, chroma and tone, with hue and chroma from CAM16 and tone as
 * CIE L*. Reading a colour is straight arithmetic; building one takes a search, since tone fixes
 * the luminance and not CAM16's own lightness J. argbFromHct tries findResultByJ first and, when
 * that leaves the RGB cube, falls back on bisectToLimit, which holds hue and tone and gives up the
 * chroma. Linear RGB runs from 0 to 100 throughout. The solver's viewing conditions and tables are
 * built once, on first use.
 */
#include "color/hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace color {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;

// The middle row holds the same weights as kYFromLinrgb and must stay equal to it, or the solver
// would aim at another luminance than lstarFromArgb measures.
constexpr Mat3 kSrgbToXyz{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

constexpr Mat3 kXyzToCam16Rgb{{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

// These are the row sums of kSrgbToXyz times 100 (0.41233895 + 0.35762064 + 0.18051042 = 0.95047),
// so linear RGB 100, 100, 100 is this white.
constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};

// The product of the two constants is 8, so both branches of labF give 24 / 116 at the switch and
// the curve has no jump.
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

Vec3 multiply(const Mat3 &m, const Vec3 &v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
            m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

Mat3 multiply(const Mat3 &a, const Mat3 &b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

// Cofactors divided by the determinant; m must be invertible, since det divides every entry.
Mat3 inverse(const Mat3 &m)
{
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    return {{
        {c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det, (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
        {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det, (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
        {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det, (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det},
    }};
}

// Lets the power curves work on absolute values and put the sign back afterwards: std::pow of a
// negative base with a fractional exponent is NaN.
double signum(double x)
{
    return x < 0.0 ? -1.0 : (x > 0.0 ? 1.0 : 0.0);
}

double labF(double t)
{
    return t > kLabEpsilon ? std::pow(t, 1.0 / 3.0) : (kLabKappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    const double ft3 = ft * ft * ft;
    return ft3 > kLabEpsilon ? ft3 : (116.0 * ft - 16.0) / kLabKappa;
}

// Each part must lie in 0 to 255, or its bits would spill into the neighbouring channel. Alpha is
// always opaque.
uint32_t argbFromRgb(int r, int g, int b)
{
    return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

uint32_t argbFromLinrgb(const Vec3 &linrgb)
{
    return argbFromRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

// std::fmod keeps the sign of its operand, hence the second step: -30 stays -30 and becomes 330,
// while 750 becomes 30 at once.
double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

// ---- Solver -------------------------------------------------------------
//
// Works in linear RGB (0..100). For a fixed tone the colours of equal Y form
// a plane cutting the RGB cube; hue is monotonic around its edge, so an
// out-of-gamut request is answered by bisecting that edge for the hue.

constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// With discounting and luminance scaling folded into one matrix, hueOf gets from linear RGB to the
// scaled cone response in one product, and findResultByJ comes back the same way.
struct SolverTables {
    Mat3 scaledDiscountFromLinrgb; // linear RGB -> cone response scaled by D and FL/100
    Mat3 linrgbFromScaledDiscount;
    std::array<double, 255> criticalPlanes; // linear value halfway between 8-bit steps
};

const SolverTables &solverTables()
{
    static const SolverTables tables = [] {
        const ViewingConditions &vc = ViewingConditions::standard();
        SolverTables t{};
        const Mat3 cone = multiply(kXyzToCam16Rgb, kSrgbToXyz);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                t.scaledDiscountFromLinrgb[i][j] = cone[i][j] * vc.rgbD[i] * vc.fl / 100.0;
        t.linrgbFromScaledDiscount = inverse(t.scaledDiscountFromLinrgb);
        for (int i = 0; i < 255; ++i) {
            // Plane i lies between the 8-bit values i and i + 1, so 256 values need 255 planes:
            // plane 0 stands at 0.5 / 255 and plane 254 at 254.5 / 255. The two branches are the
            // same curve as in linearized().
            const double normalized = (i + 0.5) / 255.0;
            t.criticalPlanes[i] = 100.0 * (normalized <= 0.040449936
                                               ? normalized / 12.92
                                               : std::pow((normalized + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return tables;
}

// Four full turns are added so that std::fmod gets a positive operand; the hue differences
// compared here stay far above -8 pi. For example, -pi / 2 becomes 3 pi / 2.
double sanitizeRadians(double angle)
{
    return std::fmod(angle + kPi * 8.0, kPi * 2.0);
}

// The curve of delinearized() without rounding and clamping: the place between two 8-bit steps
// decides which critical plane is next.
double trueDelinearized(double linearComponent)
{
    const double normalized = linearComponent / 100.0;
    const double d = normalized <= 0.0031308 ? normalized * 12.92
                                             : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}

// The component already carries D and FL / 100 from the solver's matrix, so neither appears here
// as it does in cam16FromArgb. The result stays below 400 in size.
double chromaticAdaptation(double component)
{
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted)
{
    const double adaptedAbs = std::abs(adapted);
    // Solves adapted = 400 x / (x + 27.13) for x; an adapted value of 200 gives 27.13. Past 400
    // the quotient turns negative, and the maximum makes it 0 so that the root stays a number.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue angle in radians of a linear RGB colour.
double hueOf(const Vec3 &linrgb)
{
    const Vec3 scaled = multiply(solverTables().scaledDiscountFromLinrgb, linrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    // The angle lies in -pi to pi while the target hue runs from 0 to 2 pi. That does no harm,
    // because areInCyclicOrder reduces the differences to one turn.
    return std::atan2(b, a);
}

// True when, going up from a, b is met before c. In degrees, 350, 10, 30 compares 20 with 40 and
// holds; 350, 40, 30 compares 50 with 40 and does not. Equal b and c give false.
bool areInCyclicOrder(double a, double b, double c)
{
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// Walks the line through source and target to where the given axis has the value coordinate. As
// both ends lie in the plane of one luminance, the result does too. The ends must differ on that
// axis, or t divides by zero.
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis)
{
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t,
            source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x)
{
    return 0.0 <= x && x <= 100.0;
}

// The n-th of the 12 cube edges' intersection with the plane of luminance y,
// or -1s when that edge does not reach it.
Vec3 nthVertex(double y, int n)
{
    const double kR = kYFromLinrgb[0];
    const double kG = kYFromLinrgb[1];
    const double kB = kYFromLinrgb[2];
    // n / 4 picks the axis that is solved for, and n % 4 fixes the other two: remainders 0 to 3
    // give (0, 0), (0, 100), (100, 0) and (100, 100). For y = 50, edge 0 would need red 235 and is
    // rejected, while edge 4 meets the plane at green 69.9.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    Vec3 v;
    if (n < 4) {
        v = {(y - coordA * kG - coordB * kB) / kR, coordA, coordB};
    } else if (n < 8) {
        v = {coordB, (y - coordB * kR - coordA * kB) / kG, coordA};
    } else {
        v = {coordA, coordB, (y - coordA * kR - coordB * kG) / kB};
    }
    const int solved = n < 4 ? 0 : (n < 8 ? 1 : 2);
    return isBounded(v[solved]) ? v : Vec3{-1.0, -1.0, -1.0};
}

// Two vertices of the luminance plane's polygon whose hues enclose targetHue.
std::array<Vec3, 2> bisectToSegment(double y, double targetHue)
{
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    // While left and right are still the same vertex, the arc between them is empty to
    // areInCyclicOrder and every vertex would be refused; this flag lets the second one through to
    // make the first cut.
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const Vec3 mid = nthVertex(y, n);
        // Only the marker has a negative red: in a real vertex each coordinate is 0, 100 or tested
        // to lie between them.
        if (mid[0] < 0.0)
            continue;
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // A vertex outside the current arc cannot narrow it and is passed over; one inside
        // replaces the end that keeps the target hue enclosed.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// Plane i stands at i + 0.5 on the 8-bit scale, so 100.2 has plane 99 below it and plane 100 above
// it.
int criticalPlaneBelow(double x)
{
    return int(std::floor(x - 0.5));
}

int criticalPlaneAbove(double x)
{
    return int(std::ceil(x - 0.5));
}

// Narrows the segment down to where it crosses no more 8-bit boundaries, so
// its midpoint rounds to the answer.
Vec3 bisectToLimit(double y, double targetHue)
{
    const auto segment = bisectToSegment(y, targetHue);
    Vec3 left = segment[0];
    Vec3 right = segment[1];
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        // A segment that is flat on this axis crosses no boundary, and setCoordinate would divide
        // by zero.
        if (left[axis] == right[axis])
            continue;
        int lPlane;
        int rPlane;
        // Both planes are rounded outwards, so they enclose the segment whichever way it runs
        // along the axis.
        if (left[axis] < right[axis]) {
            lPlane = criticalPlaneBelow(trueDelinearized(left[axis]));
            rPlane = criticalPlaneAbove(trueDelinearized(right[axis]));
        } else {
            lPlane = criticalPlaneAbove(trueDelinearized(left[axis]));
            rPlane = criticalPlaneBelow(trueDelinearized(right[axis]));
        }
        // The ends can be -1 and 255, which the table does not have, but with a gap above 1 mPlane
        // falls strictly between them and stays within 0 to 254. Eight halvings bring even that
        // widest gap of 256 down to 1.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, solverTables().criticalPlanes[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0, (left[2] + right[2]) / 2.0};
}

// Newton iteration on CAM16 J for the in-gamut case; 0 means "not in gamut".
uint32_t findResultByJ(double hueRadians, double chroma, double y)
{
    const ViewingConditions &vc = ViewingConditions::standard();
    const SolverTables &tables = solverTables();
    // First guess for J from the luminance alone: y = 18.42, which is tone 50, starts at about
    // 47.2.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1.0 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    // The wrap at 20.14 degrees that cam16FromArgb makes is not needed, since a full turn leaves
    // the cosine as it is.
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // A zero j would divide by zero, and zero chroma needs no scaling.
        const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // Runs cam16FromArgb backwards: alpha gives t, J gives ac and p2, and gamma is the length
        // of (a, b) along the wanted hue.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        // Solves the forward equations of p2, a and b for the three responses. With a and b at 0
        // each is 460 / 1403 = 20 / 61 of p2, which undoes the (40 + 20 + 1) / 20 there.
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 scaled{inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA),
                          inverseChromaticAdaptation(bA)};
        const Vec3 linrgb = multiply(tables.linrgbFromScaledDiscount, scaled);
        // A negative channel gives up in any round, while the upper limit is tested only on the
        // estimate about to be returned, as J may still move before that.
        if (linrgb[0] < 0.0 || linrgb[1] < 0.0 || linrgb[2] < 0.0)
            return 0;
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        // The luminance divides the Newton step below, so it must be above zero.
        if (fnj <= 0.0)
            return 0;
        // The fifth round takes its estimate even when it is not within 0.002 of y.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01)
                return 0;
            return argbFromLinrgb(linrgb);
        }
        // fn(j) grows roughly like j², so 2·fn(j)/j stands in for its derivative.
        j = j - (fnj - y) * j / (2.0 * fnj);
    }
    return 0;
}

} // namespace

// ---- Viewing conditions -------------------------------------------------

ViewingConditions ViewingConditions::make(const std::array<double, 3> &whitePoint, double adaptingLuminance,
                                          double backgroundLstar, double surround, bool discountingIlluminant)
{
    // A background of 0 would make n zero, and nbb would then divide by zero.
    backgroundLstar = std::max(0.1, backgroundLstar);
    const Vec3 rgbW = multiply(kXyzToCam16Rgb, whitePoint);
    // A surround of 0, 1 or 2 gives f = 0.8, 0.9 or 1.0, and with it c = 0.525, 0.59 or 0.69;
    // between them c is interpolated.
    const double f = 0.8 + surround / 10.0;
    const auto lerp = [](double start, double stop, double amount) {
        return (1.0 - amount) * start + amount * stop;
    };
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = discountingIlluminant ? 1.0 : f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    // With d at 1 each factor brings the white's cone response to 100; with d at 0 it is 1 and
    // changes nothing.
    const Vec3 rgbD{d * (100.0 / rgbW[0]) + 1.0 - d, d * (100.0 / rgbW[1]) + 1.0 - d,
                    d * (100.0 / rgbW[2]) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / whitePoint[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
        const double factor = std::pow(fl * rgbD[i] * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    // Filled by position, so the order must follow the declaration. nbb stands there twice because
    // one value serves two fields, and f is passed on as it is.
    return ViewingConditions{n, aw, nbb, nbb, c, f, rgbD, fl, std::pow(fl, 0.25), z};
}

const ViewingConditions &ViewingConditions::standard()
{
    // L* 50 is Y 18.42, so the adapting luminance comes to 200 / pi * 0.1842, about 11.73.
    static const ViewingConditions vc =
        make(kWhitePointD65, 200.0 / kPi * yFromLstar(50.0) / 100.0, 50.0, 2.0, false);
    return vc;
}

// ---- Conversions --------------------------------------------------------

double linearized(int component)
{
    // Values 0 to 10 fall on the straight part of the curve and the rest on the power part; 128
    // gives about 21.6 and 255 gives 100.
    const double normalized = component / 255.0;
    return 100.0 * (normalized <= 0.040449936 ? normalized / 12.92
                                              : std::pow((normalized + 0.055) / 1.055, 2.4));
}

int delinearized(double linearComponent)
{
    const double normalized = linearComponent / 100.0;
    const double d = normalized <= 0.0031308 ? normalized * 12.92
                                             : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    // The clamp takes up small overshoots of the solver, which accepts channels up to 100.01, and
    // the values that a tone outside 0 to 100 leads to.
    return std::clamp(int(std::lround(d * 255.0)), 0, 255);
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}

double lstarFromArgb(uint32_t argb)
{
    const Vec3 lin{linearized(int((argb >> 16) & 0xFF)), linearized(int((argb >> 8) & 0xFF)),
                   linearized(int(argb & 0xFF))};
    return lstarFromY(multiply(kSrgbToXyz, lin)[1]);
}

// Equal channels have a luminance equal to their linear value, as the weights add up to 1, so one
// channel settles the grey: tone 50 gives Y 18.42 and channel 119.
uint32_t argbFromLstar(double lstar)
{
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

Cam16 cam16FromArgb(uint32_t argb, const ViewingConditions &vc)
{
    const Vec3 lin{linearized(int((argb >> 16) & 0xFF)), linearized(int((argb >> 8) & 0xFF)),
                   linearized(int(argb & 0xFF))};
    const Vec3 cone = multiply(kXyzToCam16Rgb, multiply(kSrgbToXyz, lin));
    Vec3 adapted;
    for (int i = 0; i < 3; ++i) {
        const double discounted = vc.rgbD[i] * cone[i];
        const double af = std::pow(vc.fl * std::abs(discounted) / 100.0, 0.42);
        // The curve is applied to the size and the sign restored, because a saturated colour can
        // have a negative cone response.
        adapted[i] = signum(discounted) * 400.0 * af / (af + 27.13);
    }
    const auto [rA, gA, bA] = adapted;
    const double a = (11.0 * rA - 12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;

    const double atanDegrees = std::atan2(b, a) * 180.0 / kPi;
    const double hue = atanDegrees < 0.0 ? atanDegrees + 360.0
                                         : (atanDegrees >= 360.0 ? atanDegrees - 360.0 : atanDegrees);

    const double ac = p2 * vc.nbb;
    // J is measured against the white's response: when ac equals vc.aw, J is 100.
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);

    // Eccentricity is defined on [20.14, 380.14).
    const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, whose responses are all 0; t and the
    // chroma then come out as 0.
    const double t = p1 * std::hypot(a, b) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    return Cam16{hue, alpha * std::sqrt(j / 100.0), j};
}

Hct hctFromArgb(uint32_t argb)
{
    const Cam16 cam = cam16FromArgb(argb);
    // Tone is L* from the luminance and not cam.j, so the way back has to find the J that belongs
    // to a given luminance.
    return Hct{cam.hue, cam.chroma, lstarFromArgb(argb)};
}

uint32_t argbFromHct(double hue, double chroma, double tone)
{
    // Greys, black and white have no hue to honour.
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999)
        return argbFromLstar(tone);
    const double hueRadians = sanitizeDegrees(hue) / 180.0 * kPi;
    const double y = yFromLstar(tone);
    // A found colour has opaque alpha and so is never 0, which leaves 0 free to mean that there is
    // none.
    if (const uint32_t exact = findResultByJ(hueRadians, chroma, y); exact != 0)
        return exact;
    // The chroma is not passed on: the answer lies on the edge of the cube, at the hue and
    // luminance asked for.
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

} // namespace color
