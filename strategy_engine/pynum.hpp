// Arithmetic that gives what CPython gives: a double fast path where IEEE
// doubles reproduce the interpreter bit for bit, and the number protocol for
// everything else (Decimal, Fraction, big ints, subclasses).
//
// The double parts are the core's (numbers.hpp), which the odds share.
#pragma once

#include "numbers.hpp"
#include "py_ref.hpp"

#include <cstdint>

namespace tg::num {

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

// The Num of an exact float or of an exact int below 2**53 in magnitude;
// false for anything else.
inline bool as_num(PyObject* o, Num& out) {
    if (!exact_double(o, &out.v)) return false;
    out.is_int = !PyFloat_CheckExact(o);
    return true;
}

}  // namespace tg::num
