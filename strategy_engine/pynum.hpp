// Arithmetic that gives what CPython gives: a double fast path where IEEE
// doubles reproduce the interpreter bit for bit, and the number protocol for
// everything else (Decimal, Fraction, big ints, subclasses).
#pragma once

#include "py_ref.hpp"

#include <cstdint>

namespace tg::num {

// round(x, 2) of a float, exactly as float.__round__ computes it: the
// multiple of 0.01 nearest to the stored value, halves to even.
double round2(double x);

// The built-in round(x, 2) for any object: new reference or NULL with an error set.
py::Ref round2(PyObject* x);

// True when `o` is an exact float, or an exact int of magnitude below 2**53
// (so that every int operation the callers make stays exact in a double).
bool exact_double(PyObject* o, double* out);

// True when `o` is an exact int that fits in an int64_t.
bool exact_int64(PyObject* o, std::int64_t* out);

}  // namespace tg::num
