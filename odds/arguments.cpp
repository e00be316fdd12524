#include "arguments.hpp"

#include <cmath>

namespace tg::odds {

namespace {

const char* type_name(PyObject* o) { return Py_TYPE(o)->tp_name; }

// The largest magnitude a number may have, and how its error names it.
struct Bound {
    double value;
    const char* text;
};
// The text is what the error prints, so it has to be changed by hand together with the value.
constexpr Bound kAmountBound{kLargestAmount, "1e12"};
constexpr Bound kBalanceBound{kLargestStepped, "5e12"};

// Returns false whatever it is given, so that a reader can set the error and leave in one
// statement.
bool too_large(const char* name, PyObject* o, const Bound& bound) {
    PyErr_Format(PyExc_ValueError, "%s must be at most %s in magnitude, got %R", name, bound.text, o);
    return false;
}

// An int's value when it fits the limit; PyLong_Check objects only (reads the digits, calls nothing).
bool int_value(PyObject* o, const char* name, PyObject* shown, const Bound& bound, Amount& out) {
    const auto largest = static_cast<long long>(bound.value);
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    // On overflow v is -1, which would pass the range test: for 10**30 only the overflow flag
    // leads to the error.
    if (overflow || v > largest || v < -largest) return too_large(name, shown, bound);
    out.value = static_cast<double>(v);
    out.is_int = true;
    return true;
}

bool read_number(PyObject* o, const char* name, const Bound& bound, Amount& out) {
    // bool is a subclass of int and would pass PyLong_Check below, so it is refused first.
    if (PyBool_Check(o)) {
        PyErr_Format(PyExc_TypeError, "%s must be an int or a float, not bool", name);
        return false;
    }
    if (PyFloat_Check(o)) {
        const double v = PyFloat_AS_DOUBLE(o);
        // NaN compares false with everything, so the magnitude test alone would let it through.
        if (!std::isfinite(v)) {
            PyErr_Format(PyExc_ValueError, "%s must be a finite number, got %R", name, o);
            return false;
        }
        if (std::fabs(v) > bound.value) return too_large(name, o, bound);
        out.value = v;
        out.is_int = false;
        return true;
    }
    if (PyLong_Check(o)) return int_value(o, name, o, bound, out);
    if (PyIndex_Check(o)) {
        py::Ref i = py::Ref::steal(PyNumber_Index(o));
        if (!i) return false;
        // The error still shows the object the caller passed, not the int its __index__ gave.
        return int_value(i.get(), name, o, bound, out);
    }
    PyErr_Format(PyExc_TypeError, "%s must be an int or a float, not %.200s", name, type_name(o));
    return false;
}

}  // namespace

bool read_amount(PyObject* o, const char* name, Amount& out) { return read_number(o, name, kAmountBound, out); }

bool read_balance(PyObject* o, Amount& out) { return read_number(o, "balance", kBalanceBound, out); }

bool read_base_unit(PyObject* o, Amount& out) {
    if (!read_amount(o, "base_unit", out)) return false;
    if (!(out.value > 0)) {
        PyErr_Format(PyExc_ValueError, "base_unit must be greater than 0, got %R", o);
        return false;
    }
    return true;
}

namespace {

// Item i, a positive int, as a plain int. Calls nothing that runs Python code.
py::Ref positive_int(PyObject* item, Py_ssize_t i) {
    if (!PyLong_Check(item) || PyBool_Check(item)) {
        PyErr_Format(PyExc_TypeError, "progression must be a list of positive ints; item %zd is %.200s", i,
                     type_name(item));
        return {};
    }
    // int's own +x makes a plain int of a subclass, without its methods.
    py::Ref plain = py::Ref::steal(PyLong_Type.tp_as_number->nb_positive(item));
    if (!plain) return {};
    // Only the sign is read, so an item may have any number of digits.
    if (_PyLong_Sign(plain.get()) <= 0) {
        PyErr_Format(PyExc_ValueError,
                     "progression must be a list of positive ints; item %zd is %R "
                     "(a stake of 0 never ends a session)",
                     i, plain.get());
        return {};
    }
    return plain;
}

}  // namespace

bool read_progression(PyObject* o) {
    if (!PyList_Check(o)) {
        PyErr_Format(PyExc_TypeError, "progression must be a list of positive ints, not %.200s",
                     type_name(o));
        return false;
    }
    // Nothing called here runs Python code that could change the list meanwhile.
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(o); ++i) {
        // The int made here is dropped at once, only the check counts; an empty list passes.
        if (!positive_int(PyList_GET_ITEM(o, i), i)) return false;
    }
    return true;
}

// PyList_GET_ITEM checks no range, so i must be below the length the list has at this moment.
py::Ref progression_item(PyObject* progression, Py_ssize_t i) {
    return positive_int(PyList_GET_ITEM(progression, i), i);
}

bool read_max_states(PyObject* o, std::uint64_t& out) {
    if (!PyLong_Check(o) || PyBool_Check(o)) {
        PyErr_Format(PyExc_TypeError, "max_states must be an int, not %.200s", type_name(o));
        return false;
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    if (overflow < 0 || (!overflow && v < 1)) {
        PyErr_Format(PyExc_ValueError, "max_states must be at least 1, got %R", o);
        return false;
    }
    // An int past long long is no error: 10**30 gives UINT64_MAX as the cap.
    out = overflow ? UINT64_MAX : static_cast<std::uint64_t>(v);
    return true;
}

// cancel: None, or an object with an is_set() method (a threading.Event);
// `is_set` is then its bound method, asked before the solve and at its pauses.
bool read_cancel(PyObject* o, py::Ref& is_set) {
    is_set.reset();
    if (!o || o == Py_None) return true;
    is_set = py::Ref::steal(PyObject_GetAttrString(o, "is_set"));
    if (!is_set && !PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
    if (!is_set || !PyCallable_Check(is_set.get())) {
        PyErr_Clear();
        is_set.reset();
        PyErr_Format(PyExc_TypeError, "cancel must be None or have an is_set() method (a threading.Event), not %.200s",
                     Py_TYPE(o)->tp_name);
        return false;
    }
    return true;
}

}  // namespace tg::odds
