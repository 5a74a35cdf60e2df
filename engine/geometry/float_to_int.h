#pragma once

#include <cstdint>

// Float to int without undefined behaviour: a corrupt scene stream or an odd display scale
// can carry NaN or values far outside int. NaN reads as 0, everything else truncates
// toward zero and saturates at the int limits.
inline int float_to_int(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int>(value);
}
