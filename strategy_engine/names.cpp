/*
 * Finds names for the engine at run time, in the module's dictionary and then the builtins, or in
 * the builtins alone, and prints through what the latter finds. C-string names become interned
 * Python strings that are kept in a process-wide table and handed out borrowed. A failed look-up
 * gives an empty reference with the Python error set.
 */
#include "names.hpp"

#include <unordered_map>

namespace tg {

PyObject* interned(const char* name) {
    // Keyed by the literal's address: callers pass string literals.
    static std::unordered_map<const char*, PyObject*> cache;
    // Equal text at two addresses gets two entries, but both hold the same interned object. A
    // failed creation is not stored, so a later call tries again.
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    PyObject* s = PyUnicode_InternFromString(name);
    if (!s) return nullptr;
    cache.emplace(name, s);  // interned strings live as long as the interpreter
    return s;
}

py::Ref lookup(PyObject* module, PyObject* name) {
    if (!name) return {};
    PyObject* dict = PyModule_GetDict(module);
    PyObject* found = PyDict_GetItemWithError(dict, name);
    // A null with an error set means the look-up itself failed. It then skips the builtins, so
    // that error is not replaced by a NameError.
    if (!found && !PyErr_Occurred()) {
        PyObject* builtins = PyEval_GetBuiltins();
        found = builtins ? PyDict_GetItemWithError(builtins, name) : nullptr;
        if (!found && !PyErr_Occurred()) {
            PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
            // Set .name like the interpreter does, so tracebacks can suggest.
            PyObject* exc = PyErr_GetRaisedException();
            // Failing to set the attribute must not hide the NameError, so that second error is
            // dropped.
            if (exc && PyObject_SetAttrString(exc, "name", name) < 0) PyErr_Clear();
            PyErr_SetRaisedException(exc);
            return {};
        }
    }
    return py::Ref::borrow(found);
}

py::Ref builtin(const char* name) {
    PyObject* builtins = PyEval_GetBuiltins();
    PyObject* key = interned(name);
    if (!builtins || !key) return {};
    PyObject* found = PyDict_GetItemWithError(builtins, key);
    if (!found && !PyErr_Occurred()) {
        PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
    }
    return py::Ref::borrow(found);
}

bool print_line(const char* message) {
    py::Ref print = builtin("print");
    if (!print) return false;
    py::Ref text = py::Ref::steal(PyUnicode_FromString(message));
    if (!text) return false;
    py::Ref r = py::Ref::steal(PyObject_CallOneArg(print.get(), text.get()));
    return static_cast<bool>(r);
}

}  // namespace tg
