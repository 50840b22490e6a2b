// Directions given in degrees, for the shapes and the turtle.
#pragma once

#include <cmath>

namespace zvb {

// The cosine and sine of an angle in degrees, worked out on the angle within one turn and
// a quarter turn, so that a multiple of 90 degrees gives exactly 0, 1 and -1 (cos 90
// through radians is 6e-17, which put a turtle's square's sides a pixel askew) and the
// four quarters are mirror images of one another. Not finite: not finite.
struct Direction {
    double cos, sin;
};
inline Direction direction_of(double degrees) {
    constexpr double kRadiansPerDegree = 0.017453292519943295;
    if (!std::isfinite(degrees)) return {NAN, NAN};
    double turn = std::fmod(degrees, 360.0);
    if (turn < 0) turn += 360.0;
    if (turn >= 360.0) turn = 0.0;  // a tiny negative angle rounds up to a whole turn
    const int quarter = static_cast<int>(turn / 90.0);
    const double rest = (turn - 90.0 * quarter) * kRadiansPerDegree;
    const double c = std::cos(rest), s = std::sin(rest);
    switch (quarter) {
        case 0: return {c, s};
        case 1: return {-s, c};
        case 2: return {-c, -s};
        default: return {s, -c};
    }
}

}  // namespace zvb
