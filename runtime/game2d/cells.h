// World position to cell index, shared by the tilemaps and the Tiled maps: a quotient
// truncated toward zero, with huge and non-finite quotients counting as outside
// every map (no float reaches an undefined integer cast).
#pragma once

#include <cmath>
#include <cstdint>

namespace zvb {

// The quotient truncated toward zero into `cell`; false when it is not finite or lies
// beyond the 32-bit range, which no map reaches.
inline bool cell_of(double quotient, int64_t& cell) {
    if (!std::isfinite(quotient) || std::fabs(quotient) >= 2147483648.0) return false;
    cell = static_cast<int64_t>(quotient);
    return true;
}

// A float quotient truncated toward zero, held inside the 32-bit range: the clamp
// keeps every comparison with a map's size as it was. NaN is the caller's test.
inline int64_t clamped_cell(float q) {
    double d = static_cast<double>(q);
    if (d < -2147483648.0) d = -2147483648.0;
    if (d > 2147483648.0) d = 2147483648.0;
    return static_cast<int64_t>(d);
}

}  // namespace zvb
