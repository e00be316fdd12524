/*
 * Rounds to two decimals, answering exact floats and ints directly and passing anything else,
 * subclasses included, to the built-in round, whose result or error goes back unchanged.
 */
#include "pynum.hpp"

#include "names.hpp"

namespace tg::num {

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

}  // namespace tg::num
