// round(x, 2) of a float, exactly as CPython's float.__round__ computes it,
// without the interpreter: the engine's fast paths, the odds and the host's
// stake function all round with this one.
#pragma once

#include <cmath>

namespace tg::num {

// 2**50: below it, x * 100 still has room for the bits that decide a rounding.
inline constexpr double kTwo50 = 1125899906842624.0;
// 2**52: from here on every double is an integer.
inline constexpr double kTwo52 = 4503599627370496.0;
// 2**53: below it, every integer is a double.
inline constexpr double kTwo53 = 9007199254740992.0;

namespace detail {

// The rare cases of round2, out of the callers' way: x large or not finite,
// and x * 100 rounded to a half-integer, where what the product lost decides.
[[gnu::cold, gnu::noinline]] double round2_rare(double x, double hi, double r, double t);

}  // namespace detail

// The multiple of 0.01 nearest to the stored value, halves to even.
inline double round2(double x) {
    const double hi = x * 100.0;
    // hi to the nearest integer, ties to even: below 2**51 the sum with
    // 1.5 * 2**52 lands where doubles are whole numbers.
    constexpr double shift = 1.5 * kTwo52;
    const double r = (hi + shift) - shift;
    const double t = hi - r;
    if (!(std::fabs(hi) < kTwo50) || t == 0.5 || t == -0.5) return detail::round2_rare(x, hi, r, t);
    return std::copysign(r, x) / 100.0;  // round(-0.001, 2) is -0.0
}

}  // namespace tg::num
