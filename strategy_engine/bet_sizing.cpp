/*
 * Works out the stake for one spin with Python's own arithmetic, so that ints, floats and other
 * number types behave as they would in a script. Level 1 stakes nine base units whatever the mode.
 * Above it the mode chooses between a stake that doubles with each level and one derived from the
 * money lost so far, and the result is rounded at the end. A failing step returns an empty
 * reference with the Python error set, so each result is tested before it is used.
 */
#include "bet_sizing.hpp"

#include "functions.hpp"
#include "names.hpp"
#include "pynum.hpp"

namespace tg {

namespace {

// factor * prog * base_unit * 2 ** (Level - 2), left to right as written.
py::Ref geometric(long factor, PyObject* prog, PyObject* base_unit, PyObject* Level) {
    // Keeping the written order matters for floats, whose rounding depends on the grouping. With
    // factor 9, prog 2, base_unit 0.5 and Level 4 the steps are 18, 9.0, then times 2 ** 2, giving
    // 36.0.
    py::Ref f = int_obj(factor);
    if (!f) return {};
    py::Ref t = py::Ref::steal(PyNumber_Multiply(f.get(), prog));
    if (!t) return {};
    t.reset(PyNumber_Multiply(t.get(), base_unit));
    if (!t) return {};
    py::Ref two = int_obj(2);
    if (!two) return {};
    py::Ref exponent = py::Ref::steal(PyNumber_Subtract(Level, two.get()));
    if (!exponent) return {};
    py::Ref power = py::Ref::steal(PyNumber_Power(two.get(), exponent.get(), Py_None));
    if (!power) return {};
    return py::Ref::steal(PyNumber_Multiply(t.get(), power.get()));
}

// Gives 1, 0 or -1 with an error set; callers must test for -1 before using it as a truth value.
int equals_text(PyObject* obj, const char* text) {
    py::Ref s = py::Ref::steal(PyUnicode_FromString(text));
    if (!s) return -1;
    return PyObject_RichCompareBool(obj, s.get(), Py_EQ);
}

// math.ceil(Delta * scale / 2) / scale
py::Ref ceil_half(PyObject* module, PyObject* delta, long scale) {
    // The callee `math.ceil` is fetched before its argument is worked out.
    py::Ref math = lookup(module, "math");
    if (!math) return {};
    py::Ref ceil = attr(math.get(), "ceil");
    if (!ceil) return {};
    py::Ref s = int_obj(scale);
    if (!s) return {};
    py::Ref two = int_obj(2);
    if (!two) return {};
    // Half of delta is rounded up to a multiple of 1 / scale. For delta 3.25, scale 10 gives 32.5,
    // 16.25, 17 and then 1.7; scale 100 gives 325, 162.5, 163 and then 1.63.
    py::Ref t = py::Ref::steal(PyNumber_Multiply(delta, s.get()));
    if (!t) return {};
    t.reset(PyNumber_TrueDivide(t.get(), two.get()));
    if (!t) return {};
    py::Ref c = call(ceil.get(), {t.get()});
    if (!c) return {};
    return py::Ref::steal(PyNumber_TrueDivide(c.get(), s.get()));
}

}  // namespace

py::Ref bet_amount(PyObject* module, PyObject* Level, PyObject* prog, PyObject* base_unit,
                   PyObject* mode, PyObject* balance, PyObject* initial_balance_1) {
    py::Ref one = int_obj(1);
    if (!one) return {};
    int first = PyObject_RichCompareBool(Level, one.get(), Py_EQ);
    if (first < 0) return {};
    py::Ref amount;
    // The mode is not looked at on this path, so an unknown mode raises only when Level is not 1.
    if (first) {
        py::Ref nine = int_obj(9);
        if (!nine) return {};
        amount.reset(PyNumber_Multiply(nine.get(), base_unit));
    } else {
        int aggressive = equals_text(mode, "Agressive");
        if (aggressive < 0) return {};
        if (aggressive) {
            amount = geometric(9, prog, base_unit, Level);
        } else {
            int conservative = equals_text(mode, "Conservative");
            if (conservative < 0) return {};
            if (!conservative) {
                // The strategy's own documented text for this case, which
                // callers match; the interpreter's wording for other
                // unbound locals is 3.12's.
                PyErr_Format(PyExc_UnboundLocalError,
                             "local variable '%s' referenced before assignment", "bet_amount");
                return {};
            }
            py::Ref shortfall = py::Ref::steal(PyNumber_Subtract(initial_balance_1, balance));
            if (!shortfall) return {};
            py::Ref delta = num::round2(shortfall.get());
            if (!delta) return {};
            // This is twice one street's geometric stake, so the two formulas meet at the switch.
            // With Level 3, prog 2 and base_unit 1 it is 8: a delta of 8 gives 9 * 4 = 36 below,
            // the same as the geometric stake, while a delta of 3 gives 9 * 1.5 = 13.5.
            py::Ref threshold = geometric(2, prog, base_unit, Level);
            if (!threshold) return {};
            int large = PyObject_RichCompareBool(delta.get(), threshold.get(), Py_GT);
            if (large < 0) return {};
            if (large) {
                amount = geometric(9, prog, base_unit, Level);
            } else {
                py::Ref tenth = py::Ref::steal(PyFloat_FromDouble(0.1));
                if (!tenth) return {};
                int fine = PyObject_RichCompareBool(base_unit, tenth.get(), Py_LT);
                if (fine < 0) return {};
                // The test is strict: a base unit of 0.05 rounds to hundredths, one of exactly 0.1
                // to tenths.
                py::Ref per_street = ceil_half(module, delta.get(), fine ? 100 : 10);
                if (!per_street) return {};
                py::Ref nine = int_obj(9);
                if (!nine) return {};
                amount.reset(PyNumber_Multiply(nine.get(), per_street.get()));
            }
        }
    }
    // Catches a failed final multiplication from whichever branch ran, as none of them tests
    // amount itself.
    if (!amount) return {};
    return num::round2(amount.get());
}

// The array must hold six arguments in the order of bet_amount. release() passes ownership to the
// caller, or null with the error set.
PyObject* find_bet_amount(PyObject* module, PyObject* const* a) {
    return bet_amount(module, a[0], a[1], a[2], a[3], a[4], a[5]).release();
}

}  // namespace tg
