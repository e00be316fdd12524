// Reaching Python as a module's own code does: module-level names resolved at
// each use (the module's dict, then the builtins, else NameError), attributes,
// calls and method calls. Every argument is a live object: a value is checked
// where it is made, so no NULL here ever stands for "an earlier step failed".
#pragma once

#include "py_ref.hpp"

#include <cstddef>
#include <initializer_list>
#include <unordered_map>

namespace py {

// The str for a name the code spells as a literal, interned on first use and
// kept for the life of the process, process-wide (module_frame.hpp).
// Borrowed; NULL with an error set.
inline PyObject* interned(const char* name) {
    // Keyed by the literal's address: callers pass string literals.
    static std::unordered_map<const char*, PyObject*> cache;
    auto [slot, added] = cache.try_emplace(name, nullptr);  // nothing is made yet if this throws
    if (!added) return slot->second;
    PyObject* s = PyUnicode_InternFromString(name);
    if (!s) {
        cache.erase(slot);
        return nullptr;
    }
    slot->second = s;
    return s;
}

// NameError for `name`, with .name set as the interpreter sets it, so that
// tracebacks can suggest a near name.
inline void set_name_error(PyObject* name) {
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    PyObject* exc = PyErr_GetRaisedException();
    if (exc && PyObject_SetAttrString(exc, "name", name) < 0) PyErr_Clear();
    PyErr_SetRaisedException(exc);
}

// The module-level name `name` (a str) as the module's code sees it now: its
// dict, then the builtins, else NameError. New reference or NULL.
inline Ref lookup(PyObject* module, PyObject* name) {
    PyObject* found = PyDict_GetItemWithError(PyModule_GetDict(module), name);
    if (!found && !PyErr_Occurred()) {
        PyObject* builtins = PyEval_GetBuiltins();
        found = builtins ? PyDict_GetItemWithError(builtins, name) : nullptr;
        if (!found && !PyErr_Occurred()) set_name_error(name);
    }
    return Ref::borrow(found);
}

inline Ref lookup(PyObject* module, const char* name) {
    PyObject* key = interned(name);
    if (!key) return {};
    return lookup(module, key);
}

// The built-in `name` (round, print, sorted, ...) from the builtins, else NameError.
inline Ref builtin(const char* name) {
    PyObject* key = interned(name);
    if (!key) return {};
    PyObject* builtins = PyEval_GetBuiltins();
    PyObject* found = builtins ? PyDict_GetItemWithError(builtins, key) : nullptr;
    if (!found && !PyErr_Occurred()) set_name_error(key);
    return Ref::borrow(found);
}

// Where a module's code finds a built-in function it calls by name (open,
// print): the engine takes it from the builtins; the installer's code, as a
// module body's code does, looks in its module's dict first.
enum class BuiltinRule { builtins_only, module_first };

inline Ref find_builtin(BuiltinRule rule, PyObject* module, const char* name) {
    return rule == BuiltinRule::module_first ? lookup(module, name) : builtin(name);
}

// obj.name: new reference or NULL with the attribute error set.
inline Ref attr(PyObject* obj, const char* name) {
    PyObject* key = interned(name);
    if (!key) return {};
    return Ref::steal(PyObject_GetAttr(obj, key));
}

// f(*args). With kwnames, the last len(kwnames) values go by keyword.
inline Ref call(PyObject* f, std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr) {
    const std::size_t nkw = kwnames ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    return Ref::steal(PyObject_Vectorcall(f, args.begin(), args.size() - nkw, kwnames));
}

// obj.name(*args): the attribute, then the call.
inline Ref call_method(PyObject* obj, const char* name, std::initializer_list<PyObject*> args) {
    Ref method = attr(obj, name);
    if (!method) return {};
    return call(method.get(), args);
}

// print(text), `print` found by the module's rule.
inline bool print_line(BuiltinRule rule, PyObject* module, PyObject* text) {
    Ref print = find_builtin(rule, module, "print");
    if (!print) return false;
    return static_cast<bool>(call(print.get(), {text}));
}

inline bool print_line(BuiltinRule rule, PyObject* module, const char* text) {
    Ref print = find_builtin(rule, module, "print");
    if (!print) return false;
    Ref message = Ref::steal(PyUnicode_FromString(text));
    if (!message) return false;
    return static_cast<bool>(call(print.get(), {message.get()}));
}

inline Ref int_obj(long long v) { return Ref::steal(PyLong_FromLongLong(v)); }

inline Ref text(const char* s) { return Ref::steal(PyUnicode_FromString(s)); }

}  // namespace py
