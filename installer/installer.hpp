// Shared pieces of the Add_strategy_Tollgrave module: name resolution as the
// module's own code sees it, whole-file text reads, the safe rewrite, and the
// bodies of the five module functions (arguments already bound).
#pragma once

#include "py_call.hpp"

namespace inst {

using py::attr;
using py::lookup;

// The module's code finds open and print as a module body's code does: in
// its module's dict first, then in the builtins.
constexpr py::BuiltinRule kBuiltins = py::BuiltinRule::module_first;

// print(text) through whatever `print` names for the module.
inline bool print_line(PyObject* module, PyObject* text) {
    return py::print_line(kBuiltins, module, text);
}

// `with open(path, "r") as f: return f.readlines()` (or f.read()).
py::Ref read_lines(PyObject* module, PyObject* path);
py::Ref read_text(PyObject* module, PyObject* path);

// Writes `lines` with writelines() in text mode over the file at `path`: to a
// temporary file in the target's folder first, then moved over the target, so
// a failed write leaves the original as it was.
bool rewrite_lines(PyObject* module, PyObject* path, PyObject* lines);

// Function bodies: new reference to None, or NULL with an exception set.
PyObject* add_code_after_line(PyObject* module, PyObject* const* args);
PyObject* add_code_after_two_lines(PyObject* module, PyObject* const* args);
PyObject* add_code_after_three_lines(PyObject* module, PyObject* const* args);
PyObject* delete_blocks_from_html_file(PyObject* module, PyObject* const* args);
PyObject* delete_blocks_from_js_file(PyObject* module, PyObject* const* args);

// Binds the four texts and the paths, then makes the four edits (the module
// body after its imports and functions). False with an exception set.
bool install(PyObject* module);

}  // namespace inst
