// `with open(path, mode) as file: body(file)`, with the statement's rules:
// __exit__ runs on every path and sees the body's exception.
#pragma once

#include "names.hpp"

namespace tg {

enum class BlockOutcome { done, failed, suppressed };

template <class Body>
BlockOutcome with_open(PyObject* path, const char* mode, Body&& body) {
    py::Ref open = builtin("open");
    if (!open) return BlockOutcome::failed;
    py::Ref mode_obj = py::Ref::steal(PyUnicode_FromString(mode));
    if (!mode_obj) return BlockOutcome::failed;
    PyObject* argv[] = {path, mode_obj.get()};
    py::Ref manager = py::Ref::steal(PyObject_Vectorcall(open.get(), argv, 2, nullptr));
    if (!manager) return BlockOutcome::failed;
    py::Ref exit = attr(manager.get(), "__exit__");
    if (!exit) return BlockOutcome::failed;
    py::Ref file = py::Ref::steal(PyObject_CallMethodNoArgs(manager.get(), interned("__enter__")));
    if (!file) return BlockOutcome::failed;

    if (body(file.get())) {
        py::Ref r = py::Ref::steal(
            PyObject_CallFunctionObjArgs(exit.get(), Py_None, Py_None, Py_None, nullptr));
        return r ? BlockOutcome::done : BlockOutcome::failed;
    }
    PyObject* exc = PyErr_GetRaisedException();
    PyObject* tb = exc ? PyException_GetTraceback(exc) : nullptr;
    py::Ref r = py::Ref::steal(PyObject_CallFunctionObjArgs(
        exit.get(), exc ? reinterpret_cast<PyObject*>(Py_TYPE(exc)) : Py_None, exc ? exc : Py_None,
        tb ? tb : Py_None, nullptr));
    Py_XDECREF(tb);
    if (!r) {
        // An error in __exit__ replaces the body's, which becomes its context.
        PyObject* exit_exc = PyErr_GetRaisedException();
        if (exit_exc && exc) PyException_SetContext(exit_exc, exc);
        else Py_XDECREF(exc);
        PyErr_SetRaisedException(exit_exc);
        return BlockOutcome::failed;
    }
    int suppress = PyObject_IsTrue(r.get());
    if (suppress < 0) {
        Py_XDECREF(exc);
        return BlockOutcome::failed;
    }
    if (suppress) {
        Py_XDECREF(exc);
        return BlockOutcome::suppressed;
    }
    PyErr_SetRaisedException(exc);
    return BlockOutcome::failed;
}

}  // namespace tg
