// `with manager as file: body(file)`, with the statement's rules: __exit__
// runs on every path and sees the body's exception; a true answer from
// __exit__ suppresses it.
#pragma once

#include "py_ref.hpp"

namespace py {

enum class BlockOutcome { done, failed, suppressed };

// `body(file)` returns false with a Python error set when it fails.
template <class Body>
BlockOutcome with_block(PyObject* manager, Body&& body) {
    Ref exit = Ref::steal(PyObject_GetAttrString(manager, "__exit__"));
    if (!exit) return BlockOutcome::failed;
    Ref file = Ref::steal(PyObject_CallMethod(manager, "__enter__", nullptr));
    if (!file) return BlockOutcome::failed;

    if (body(file.get())) {
        Ref r = Ref::steal(PyObject_CallFunctionObjArgs(exit.get(), Py_None, Py_None, Py_None, nullptr));
        return r ? BlockOutcome::done : BlockOutcome::failed;
    }
    PyObject* exc = PyErr_GetRaisedException();
    PyObject* tb = exc ? PyException_GetTraceback(exc) : nullptr;
    Ref r = Ref::steal(PyObject_CallFunctionObjArgs(
        exit.get(), exc ? reinterpret_cast<PyObject*>(Py_TYPE(exc)) : Py_None, exc ? exc : Py_None,
        tb ? tb : Py_None, nullptr));
    Py_XDECREF(tb);
    if (!r) {
        // An error in __exit__ replaces the body's, which becomes its context.
        PyObject* exit_exc = PyErr_GetRaisedException();
        if (exit_exc && exc) {
            PyException_SetContext(exit_exc, exc);
        } else {
            Py_XDECREF(exc);
        }
        PyErr_SetRaisedException(exit_exc);
        return BlockOutcome::failed;
    }
    int suppress = PyObject_IsTrue(r.get());
    if (suppress != 0) {
        Py_XDECREF(exc);
        return suppress < 0 ? BlockOutcome::failed : BlockOutcome::suppressed;
    }
    PyErr_SetRaisedException(exc);
    return BlockOutcome::failed;
}

}  // namespace py
