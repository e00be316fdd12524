// Binding of vectorcall arguments for functions whose parameters are
// required and positional-or-keyword, then keyword-only with defaults. The
// TypeError texts and the order of the checks are those of CPython 3.12's own
// built-ins (Argument Clinic), so a caller cannot tell these functions from
// the interpreter's.
#pragma once

#include "py_ref.hpp"

#include <cstddef>

namespace py {

namespace detail {

// Finds `name` among the keyword names; non-str names never match.
inline PyObject* find_keyword(PyObject* kwnames, PyObject* const* kwvalues, const char* name) {
    Py_ssize_t n = PyTuple_GET_SIZE(kwnames);
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        if (PyUnicode_Check(key) && PyUnicode_CompareWithASCIIString(key, name) == 0) {
            return kwvalues[k];
        }
    }
    return nullptr;
}

inline bool is_parameter(PyObject* key, const char* const* names, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) return true;
    }
    return false;
}

}  // namespace detail

// Fills out[0..n) with borrowed references to the arguments of a vectorcall
// (METH_FASTCALL | METH_KEYWORDS) of a function whose n parameters `names`
// are required and positional-or-keyword, followed by nk keyword-only ones
// `kwonly` with defaults: out[n..n+nk) is NULL for one not given. Returns
// false with TypeError set.
inline bool bind_arguments(const char* fname, const char* const* names, std::size_t n,
                           const char* const* kwonly, std::size_t nk, PyObject* const* args,
                           Py_ssize_t nargsf, PyObject* kwnames, PyObject** out) {
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    const Py_ssize_t maxpos = static_cast<Py_ssize_t>(n);
    const Py_ssize_t maxargs = static_cast<Py_ssize_t>(n + nk);
    auto name_of = [&](Py_ssize_t i) { return i < maxpos ? names[i] : kwonly[i - maxpos]; };

    if (nkw == 0 && nargs == maxpos) {
        for (std::size_t i = 0; i < n; ++i) out[i] = args[i];
        for (std::size_t i = n; i < n + nk; ++i) out[i] = nullptr;
        return true;
    }
    if (nargs + nkw > maxargs) {
        PyErr_Format(PyExc_TypeError, "%.200s() takes at most %zd %sargument%s (%zd given)", fname,
                     maxargs, nargs == 0 ? "keyword " : "", maxargs == 1 ? "" : "s", nargs + nkw);
        return false;
    }
    if (nargs > maxpos) {
        if (maxpos == 0) {
            PyErr_Format(PyExc_TypeError, "%.200s() takes no positional arguments", fname);
        } else {
            PyErr_Format(PyExc_TypeError, "%.200s() takes at most %zd positional argument%s (%zd given)",
                         fname, maxpos, maxpos == 1 ? "" : "s", nargs);
        }
        return false;
    }
    PyObject* const* kwvalues = args + nargs;
    Py_ssize_t remaining = nkw;
    for (Py_ssize_t i = 0; i < nargs; ++i) out[i] = args[i];
    for (Py_ssize_t i = nargs; i < maxargs; ++i) {
        PyObject* value = remaining ? detail::find_keyword(kwnames, kwvalues, name_of(i)) : nullptr;
        out[i] = value;
        if (value) {
            --remaining;
        } else if (i < maxpos) {
            PyErr_Format(PyExc_TypeError, "%.200s() missing required argument '%s' (pos %zd)", fname,
                         names[i], i + 1);
            return false;
        }
    }
    if (remaining > 0) {
        for (Py_ssize_t i = 0; i < nargs; ++i) {
            if (detail::find_keyword(kwnames, kwvalues, names[i])) {
                PyErr_Format(PyExc_TypeError,
                             "argument for %.200s() given by name ('%s') and position (%zd)", fname,
                             names[i], i + 1);
                return false;
            }
        }
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            PyObject* key = PyTuple_GET_ITEM(kwnames, k);
            if (!PyUnicode_Check(key)) {
                PyErr_SetString(PyExc_TypeError, "keywords must be strings");
                return false;
            }
            if (!detail::is_parameter(key, names, n) && !detail::is_parameter(key, kwonly, nk)) {
                PyErr_Format(PyExc_TypeError, "'%S' is an invalid keyword argument for %.200s()", key,
                             fname);
                return false;
            }
        }
        // Only a keyword named twice (possible from C, not from Python code) gets here.
        PyErr_Format(PyExc_TypeError, "invalid keyword argument for %.200s()", fname);
        return false;
    }
    return true;
}

// The same for a function without keyword-only parameters.
inline bool bind_arguments(const char* fname, const char* const* names, std::size_t n,
                           PyObject* const* args, Py_ssize_t nargsf, PyObject* kwnames, PyObject** out) {
    return bind_arguments(fname, names, n, nullptr, 0, args, nargsf, kwnames, out);
}

}  // namespace py
