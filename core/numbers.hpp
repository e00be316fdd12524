// Numbers as the fast paths hold them: a double, and whether Python holds
// the value as an int or as a float; Python's +, -, * and round(x, 2) on
// them wherever doubles give Python's answer bit for bit.
#pragma once

#include "round2.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tg::num {

// A number as the fast paths hold it: its value, and whether Python holds it
// as an int (then integral and below 2**53 in magnitude, so the double is
// exact, and comparing it with a float as doubles is Python's exact
// comparison) or as a float.
struct Num {
    double v;
    bool is_int;
};

// Python's +, - and * (an int with a float gives a float); false when an int
// result may lie beyond what a double holds exactly. Rounding is monotonic
// and 2**53 is a double, so a true result below 2**53 is the one computed,
// and one at or above it computes to at least 2**53.
inline bool fits(const Num& r) { return !r.is_int || std::fabs(r.v) < kTwo53; }
inline bool add(Num a, Num b, Num& out) {
    out = {a.v + b.v, a.is_int && b.is_int};
    return fits(out);
}
inline bool sub(Num a, Num b, Num& out) {
    out = {a.v - b.v, a.is_int && b.is_int};
    return fits(out);
}
inline bool mul(Num a, Num b, Num& out) {
    out = {a.v * b.v, a.is_int && b.is_int};
    return fits(out);
}

// round(a, 2): an int comes back as it is.
inline Num round2(Num a) { return a.is_int ? a : Num{round2(a.v), false}; }

// 2.0 ** k for 0 <= k <= 1023, built from its bits.
inline double pow2(std::int64_t k) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);
}

}  // namespace tg::num
