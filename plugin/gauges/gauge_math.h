// The angle arithmetic of the gauge engine, computed the same way on every
// platform: the pictures a gauge gives must be the same bytes on Windows and
// in the simulation, and the C libraries' sin, cos and atan may differ in
// their last bit from one library to the next.  These use only the basic
// IEEE operations (and fmod, which is exact), so that every platform gets
// the same results.
#pragma once

namespace Orv::GaugeMath {

// The sine and cosine of an angle in degrees.  Whole quarter turns give
// exactly 0 and +-1.  A NaN or an infinity gives NaN.
void SinCosDegrees(double degrees, double* sine, double* cosine);

// The arc tangent in degrees, from 0 to 90 for x from 0 to infinity (x >= 0;
// a negative x gives the negative angle).  atan(x / 0) for x > 0 is 90.
double AtanDegrees(double x);

// x brought into [0, turn] by whole turns: below 0 a turn is added until it
// is not, above turn one is taken away until it is not (turn itself stays).
// Values more than a thousand turns away are reduced by fmod first, so that
// the loops always end; a NaN or an infinity gives NaN.
float Normalise(float x, float turn);

// An angle brought into [0, 360] so.
inline float NormaliseDegrees(float degrees) {
    return Normalise(degrees, 360.0f);
}

}  // namespace Orv::GaugeMath
