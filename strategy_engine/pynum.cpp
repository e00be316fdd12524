#include "pynum.hpp"

#include "names.hpp"

#include <cmath>

namespace tg::num {

namespace {

// Slow but exact: the shortest-digits machinery CPython's own float round uses.
double round2_by_digits(double x) {
    char* text = PyOS_double_to_string(x, 'f', 2, 0, nullptr);
    if (!text) {
        PyErr_Clear();
        return x;
    }
    double r = PyOS_string_to_double(text, nullptr, nullptr);
    PyMem_Free(text);
    return r;
}

}  // namespace

double round2(double x) {
    if (!std::isfinite(x)) return x;
    // x * 100 split exactly into hi + lo; below 2**50 a half-integer hi is the
    // only place where lo can change the rounding, so one look at lo decides.
    const double hi = x * 100.0;
    if (!(std::fabs(hi) < 1125899906842624.0)) {
        if (std::fabs(x) >= 4503599627370496.0) return x;  // already an integer
        return round2_by_digits(x);
    }
    const double lo = std::fma(x, 100.0, -hi);
    double r = std::nearbyint(hi);  // ties to even in the default rounding mode
    const double t = hi - r;
    if (t == 0.5 && lo > 0) {
        r += 1.0;
    } else if (t == -0.5 && lo < 0) {
        r -= 1.0;
    }
    return r / 100.0;
}

py::Ref round2(PyObject* x) {
    if (PyFloat_CheckExact(x)) {
        return py::Ref::steal(PyFloat_FromDouble(round2(PyFloat_AS_DOUBLE(x))));
    }
    if (PyLong_CheckExact(x)) {
        return py::Ref::borrow(x);  // int.__round__ with ndigits >= 0 is the int itself
    }
    py::Ref round = builtin("round");
    if (!round) return {};
    py::Ref two = int_obj(2);
    if (!two) return {};
    return call(round.get(), {x, two.get()});
}

bool exact_double(PyObject* o, double* out) {
    if (PyFloat_CheckExact(o)) {
        *out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    std::int64_t v;
    if (exact_int64(o, &v) && v > -9007199254740992LL && v < 9007199254740992LL) {
        *out = static_cast<double>(v);
        return true;
    }
    return false;
}

bool exact_int64(PyObject* o, std::int64_t* out) {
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

}  // namespace tg::num
