/*
 * Computes sine, cosine and arc tangent in degrees from polynomial series, and brings angles into
 * one turn, using only basic arithmetic and fmod so that results do not hang on a C library's
 * trigonometry. SinCosDegrees reduces an angle to a quarter turn and an angle of at most 45
 * degrees within it, evaluates both series there and maps the pair back by the quarter.
 * AtanDegrees reduces its argument by sign, by the reciprocal and by a 30-degree shift until it
 * lies within tan 15 degrees, then sums its series.
 */
#include "plugin/gauges/gauge_math.h"

#include <cmath>
#include <limits>

namespace Orv::GaugeMath {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadiansPerDegree = kPi / 180.0;

// Taylor series on [0, pi/4]: the next terms are below 1e-11.
double SinSeries(double t) {
    // Horner form: each factor t2 / ((2k)(2k+1)) turns one term of the series into the next, up to
    // t^13 / 13!.
    const double t2 = t * t;
    return t * (1.0 -
                t2 / 6.0 *
                    (1.0 -
                     t2 / 20.0 *
                         (1.0 - t2 / 42.0 *
                                    (1.0 - t2 / 72.0 * (1.0 - t2 / 110.0 * (1.0 - t2 / 156.0))))));
}

double CosSeries(double t) {
    const double t2 = t * t;
    // The factors t2 / ((2k-1)(2k)) carry the series up to t^14 / 14!.
    return 1.0 -
           t2 / 2.0 *
               (1.0 -
                t2 / 12.0 *
                    (1.0 -
                     t2 / 30.0 *
                         (1.0 - t2 / 56.0 *
                                    (1.0 - t2 / 90.0 * (1.0 - t2 / 132.0 * (1.0 - t2 / 182.0))))));
}

// atan on [0, tan(pi/12)], about 0.268: the series' terms fall by a factor
// of 14 each, so 14 terms leave less than 1e-16.
double AtanSeries(double x) {
    const double x2 = x * x;
    double sum = 0.0;
    // Summing from the highest term down gives 1/1 - x2/3 + x2^2/5 - ... up to x^26/27, so x * sum
    // is the series to x^27/27.
    for (int k = 27; k >= 1; k -= 2)
        sum = 1.0 / k - x2 * sum;
    return x * sum;
}

}  // namespace

void SinCosDegrees(double degrees, double* sine, double* cosine) {
    if (!std::isfinite(degrees)) {
        *sine = *cosine = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    // fmod keeps the sign of degrees, so -30 gives -30 and then 330.
    double turn = std::fmod(degrees, 360.0);  // exact
    if (turn < 0.0)
        turn += 360.0;
    // The quarter and the angle inside it, in [0, 90).
    int quarter = static_cast<int>(turn / 90.0);
    // Keeps the quarter in 0..3 should the division round up for a turn just below 360.
    if (quarter > 3)
        quarter = 3;
    double inside = turn - 90.0 * quarter;
    double s;
    double c;
    // Past 45 degrees the complement is used so the series argument stays within pi/4; 60 degrees
    // takes cos and sin of 30 degrees as sin and cos.
    if (inside <= 45.0) {
        double t = inside * kRadiansPerDegree;
        s = SinSeries(t);
        c = CosSeries(t);
    } else {
        double t = (90.0 - inside) * kRadiansPerDegree;
        s = CosSeries(t);
        c = SinSeries(t);
    }
    // sin(q*90 + a) and cos(q*90 + a) by quarter; in quarter 1, sin(90 + a) = cos a and cos(90 +
    // a) = -sin a.
    switch (quarter) {
        case 0:
            *sine = s;
            *cosine = c;
            break;
        case 1:
            *sine = c;
            *cosine = -s;
            break;
        case 2:
            *sine = -s;
            *cosine = -c;
            break;
        default:
            *sine = -c;
            *cosine = s;
            break;
    }
}

double AtanDegrees(double x) {
    if (std::isnan(x))
        return x;
    if (x < 0.0)
        return -AtanDegrees(-x);
    if (std::isinf(x))
        return 90.0;
    // atan x = 90 - atan(1/x) above 1; atan x = 30 + atan((x*sqrt3 - 1) /
    // (x + sqrt3)) above tan 15 degrees.
    constexpr double kSqrt3 = 1.7320508075688772;
    constexpr double kTan15 = 0.2679491924311227;
    // Above 1 the reciprocal is used: x = 2 gives 90 minus the angle for 0.5.
    bool inverted = x > 1.0;
    if (inverted)
        x = 1.0 / x;
    double degrees;
    // The shifted argument is tan(angle - 30), within plus or minus tan 15; x = 1 gives about
    // 0.268, 15 degrees, so 45 in all.
    if (x > kTan15)
        degrees = 30.0 + AtanSeries((x * kSqrt3 - 1.0) / (x + kSqrt3)) / kRadiansPerDegree;
    else
        degrees = AtanSeries(x) / kRadiansPerDegree;
    return inverted ? 90.0 - degrees : degrees;
}

float Normalise(float x, float turn) {
    if (!std::isfinite(x))
        return std::numeric_limits<float>::quiet_NaN();
    // After fmod the magnitude is below one turn, so each loop below runs at most once.
    if (x > turn * 1000.0f || x < -turn * 1000.0f)
        x = std::fmod(x, turn);
    while (x < 0.0f)
        x += turn;
    // A value equal to turn stays, so 360 remains 360 while -360 becomes 0.
    while (x > turn)
        x -= turn;
    return x;
}

}  // namespace Orv::GaugeMath
