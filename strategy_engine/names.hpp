// Module-level names are resolved at each use: first the module's own
// dictionary, then the builtins, and NameError when neither has the name. The
// host may replace or delete any module attribute between (or during) calls.
#pragma once

#include "py_ref.hpp"

namespace tg {

// An interned name, made once per process (the module lives in one interpreter only).
PyObject* interned(const char* name);

// New reference to the object bound to `name` (an interned str), or NULL with NameError set.
py::Ref lookup(PyObject* module, PyObject* name);
inline py::Ref lookup(PyObject* module, const char* name) { return lookup(module, interned(name)); }

// New reference to `obj.name`, or NULL with the attribute error set.
inline py::Ref attr(PyObject* obj, const char* name) {
    return py::Ref::steal(PyObject_GetAttr(obj, interned(name)));
}

// New reference to the built-in `name` (round, print, sorted, ...), from the builtins module.
py::Ref builtin(const char* name);

// print(message) through the built-in print, so a replaced sys.stdout sees it.
bool print_line(const char* message);

}  // namespace tg
