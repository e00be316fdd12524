// Arithmetic that gives what CPython gives: a double fast path where IEEE
// doubles reproduce the interpreter bit for bit, and the number protocol for
// everything else (Decimal, Fraction, big ints, subclasses).
//
// The double parts are inline and need nothing but the Python headers, so
// another module can walk the engine's states with the engine's own rules.
#pragma once

#include "py_ref.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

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
[[gnu::cold, gnu::noinline]] inline double round2_rare(double x, double hi, double r, double t) {
    if (!(std::fabs(hi) < kTwo50)) {
        if (!std::isfinite(x) || std::fabs(x) >= kTwo52) return x;  // already an integer
        // The shortest-digits machinery CPython's own float round uses.
        char* text = PyOS_double_to_string(x, 'f', 2, 0, nullptr);
        if (!text) {
            PyErr_Clear();
            return x;
        }
        const double rounded = PyOS_string_to_double(text, nullptr, nullptr);
        PyMem_Free(text);
        return rounded;
    }
    // x * 100 = hi + lo exactly.
    const double lo = std::fma(x, 100.0, -hi);
    if (t == 0.5 && lo > 0) {
        r += 1.0;
    } else if (t == -0.5 && lo < 0) {
        r -= 1.0;
    }
    return std::copysign(r, x) / 100.0;
}

}  // namespace detail

// round(x, 2) of a float, exactly as float.__round__ computes it: the
// multiple of 0.01 nearest to the stored value, halves to even.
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

// The built-in round(x, 2) for any object: new reference or NULL with an error set.
py::Ref round2(PyObject* x);

// True when `o` is an exact int that fits in an int64_t.
inline bool exact_int64(PyObject* o, std::int64_t* out) {
    if (!PyLong_CheckExact(o)) return false;
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (overflow) return false;
    if (v == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        return false;
    }
    *out = v;
    return true;
}

// True when `o` is an exact float, or an exact int of magnitude below 2**53
// (so that every int operation the callers make stays exact in a double).
inline bool exact_double(PyObject* o, double* out) {
    if (PyFloat_CheckExact(o)) {
        *out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    constexpr auto limit = static_cast<std::int64_t>(kTwo53);
    std::int64_t v;
    if (exact_int64(o, &v) && v > -limit && v < limit) {
        *out = static_cast<double>(v);
        return true;
    }
    return false;
}

// A number as the fast paths hold it: its value, and whether Python holds it
// as an int (then integral and below 2**53 in magnitude, so the double is
// exact, and comparing it with a float as doubles is Python's exact
// comparison) or as a float.
struct Num {
    double v;
    bool is_int;
};

// The Num of an exact float or of an exact int below 2**53 in magnitude;
// false for anything else.
inline bool as_num(PyObject* o, Num& out) {
    if (!exact_double(o, &out.v)) return false;
    out.is_int = !PyFloat_CheckExact(o);
    return true;
}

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
