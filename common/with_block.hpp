// `with manager as file: body(file)`, with the statement's rules: __exit__
// runs on every path and sees the body's exception; a true answer from
// __exit__ suppresses it. And `with open(path, mode) as file: body(file)`.
#pragma once

#include "py_call.hpp"

namespace py {

enum class BlockOutcome { done, failed, suppressed };

// `body(file)` returns false with a Python error set when it fails.
template <class Body>
BlockOutcome with_block(PyObject* manager, Body&& body) {
    Ref exit = attr(manager, "__exit__");
    if (!exit) return BlockOutcome::failed;
    Ref file = call_method(manager, "__enter__", {});
    if (!file) return BlockOutcome::failed;

    if (body(file.get())) {
        Ref r = call(exit.get(), {Py_None, Py_None, Py_None});
        return r ? BlockOutcome::done : BlockOutcome::failed;
    }
    PyObject* exc = PyErr_GetRaisedException();
    PyObject* tb = exc ? PyException_GetTraceback(exc) : nullptr;
    Ref r = call(exit.get(), {exc ? reinterpret_cast<PyObject*>(Py_TYPE(exc)) : Py_None,
                              exc ? exc : Py_None, tb ? tb : Py_None});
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

// `with open(path, mode) as file: body(file)` through the given `open`.
template <class Body>
BlockOutcome with_open(PyObject* open, PyObject* path, const char* mode, Body&& body) {
    Ref mode_obj = Ref::steal(PyUnicode_FromString(mode));
    if (!mode_obj) return BlockOutcome::failed;
    Ref manager = call(open, {path, mode_obj.get()});
    if (!manager) return BlockOutcome::failed;
    return with_block(manager.get(), body);
}

// The same with `open` found by the module's rule.
template <class Body>
BlockOutcome with_open(BuiltinRule rule, PyObject* module, PyObject* path, const char* mode,
                       Body&& body) {
    Ref open = find_builtin(rule, module, "open");
    if (!open) return BlockOutcome::failed;
    return with_open(open.get(), path, mode, body);
}

}  // namespace py
