// Shared pieces of the Add_strategy_Tollgrave module: name resolution as the
// module's own code sees it, whole-file text reads, the safe rewrite, and the
// bodies of the five module functions (arguments already bound).
#pragma once

#include "py_call.hpp"

#include <string_view>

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
// a failed write leaves the original as it was; in place when the folder takes
// no new file but the file is writable.
bool rewrite_lines(PyObject* module, PyObject* path, PyObject* lines);

// Whether the exception set is one of a file or file system that cannot be
// written: PermissionError (EACCES, EPERM), or OSError with EROFS.
bool is_read_only_error();

// Function bodies: new reference to None, or NULL with an exception set.
PyObject* add_code_after_line(PyObject* module, PyObject* const* args);
PyObject* add_code_after_two_lines(PyObject* module, PyObject* const* args);
PyObject* add_code_after_three_lines(PyObject* module, PyObject* const* args);

// The three insertions as the install run makes them: the bodies above, which
// also note in `read_only` that the rewrite was refused because the host file
// (or its file system) is read-only.
PyObject* insert_after_line(PyObject* module, PyObject* const* args, bool& read_only);
PyObject* insert_after_two_lines(PyObject* module, PyObject* const* args, bool& read_only);
PyObject* insert_after_three_lines(PyObject* module, PyObject* const* args, bool& read_only);
PyObject* delete_blocks_from_html_file(PyObject* module, PyObject* const* args);
PyObject* delete_blocks_from_js_file(PyObject* module, PyObject* const* args);

// Whether a host file's text already holds an entry of the install, by the
// entry's own marker: an <option> whose value is "Tollgrave", an element with
// the id "Tollgrave-progs-container", a line that is the statement
// `toggleTollgraveOptions();`, a `function toggleTollgraveOptions`.
bool has_drop_down_entry(std::string_view html);
bool has_progression_container(std::string_view html);
bool has_registration_call(std::string_view js);
bool has_toggle_function(std::string_view js);

// Binds the four texts and the paths, then makes the four edits (the module
// body after its imports and functions). False with an exception set.
bool install(PyObject* module);

}  // namespace inst
