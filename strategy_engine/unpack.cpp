/*
 * Takes a pair apart, reading an exact tuple or list of two directly and sending everything else
 * through the iterator protocol, where wrong lengths get their errors.
 */
#include "unpack.hpp"

namespace tg {

bool unpack2(PyObject* value, py::Ref& first, py::Ref& second) {
    // Subclasses are left out because they may define their own __iter__, which direct access
    // would bypass.
    if ((PyTuple_CheckExact(value) || PyList_CheckExact(value)) && Py_SIZE(value) == 2) {
        PyObject** items = PySequence_Fast_ITEMS(value);
        first = py::Ref::borrow(items[0]);
        second = py::Ref::borrow(items[1]);
        return true;
    }
    py::Ref it = py::Ref::steal(PyObject_GetIter(value));
    if (!it) {
        // A TypeError raised inside a type's own __iter__ is passed on unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && Py_TYPE(value)->tp_iter == nullptr &&
            !PySequence_Check(value)) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object",
                         Py_TYPE(value)->tp_name);
        }
        return false;
    }
    py::Ref items[2];
    for (int i = 0; i < 2; ++i) {
        items[i] = py::Ref::steal(PyIter_Next(it.get()));
        if (!items[i]) {
            if (!PyErr_Occurred()) {
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            }
            return false;
        }
    }
    // One item beyond the pair is enough to refuse the value, so even an endless iterator returns
    // here.
    py::Ref extra = py::Ref::steal(PyIter_Next(it.get()));
    if (extra) {
        // 3.12 gives no count here, whatever the value (", got n" came with 3.13)
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        return false;
    }
    if (PyErr_Occurred()) return false;
    // The outputs are assigned last, so a failure leaves the caller's references as they were.
    first = std::move(items[0]);
    second = std::move(items[1]);
    return true;
}

}  // namespace tg
