// Removing marked blocks of lines: a block starts at a line holding one of the
// markers and runs until the count of its opening minus closing delimiters,
// begun on that line, falls to zero or below. Errors reach the caller.
#include "installer.hpp"

namespace inst {

namespace {

// line.count(token) as a C integer (lines are str; anything else is asked by name).
bool count_in(PyObject* line, PyObject* token, Py_ssize_t& out) {
    if (PyUnicode_CheckExact(line)) {
        out = PyUnicode_Count(line, token, 0, PY_SSIZE_T_MAX);
        return out >= 0;
    }
    py::Ref n = py::call_method(line, "count", {token});
    if (!n) return false;
    out = PyLong_AsSsize_t(n.get());
    return !(out == -1 && PyErr_Occurred());
}

// any(marker in line for marker in start_markers)
int holds_marker(PyObject* line, PyObject* start_markers) {
    py::Ref iter = py::Ref::steal(PyObject_GetIter(start_markers));
    if (!iter) return -1;
    for (py::Ref marker; marker.reset(PyIter_Next(iter.get())), marker;) {
        int contains = PySequence_Contains(line, marker.get());
        if (contains != 0) return contains;
    }
    return PyErr_Occurred() ? -1 : 0;
}

PyObject* delete_blocks(PyObject* module, PyObject* file_path, PyObject* start_markers,
                        const char* opening, const char* closing) {
    py::Ref open_token = py::Ref::steal(PyUnicode_FromString(opening));
    if (!open_token) return nullptr;
    py::Ref close_token = py::Ref::steal(PyUnicode_FromString(closing));
    if (!close_token) return nullptr;

    py::Ref lines = read_lines(module, file_path);
    if (!lines) return nullptr;
    py::Ref new_lines = py::Ref::steal(PyList_New(0));
    if (!new_lines) return nullptr;
    bool in_block = false;
    Py_ssize_t depth = 0;

    py::Ref iter = py::Ref::steal(PyObject_GetIter(lines.get()));
    if (!iter) return nullptr;
    for (py::Ref line; line.reset(PyIter_Next(iter.get())), line;) {
        // Tested inside a block too: a marker line restarts the count.
        int marked = holds_marker(line.get(), start_markers);
        if (marked < 0) return nullptr;
        if (marked) {
            in_block = true;
            depth = 0;
        }
        if (in_block) {
            Py_ssize_t opened = 0;
            Py_ssize_t closed = 0;
            if (!count_in(line.get(), open_token.get(), opened) ||
                !count_in(line.get(), close_token.get(), closed)) {
                return nullptr;
            }
            depth += opened - closed;
            if (depth <= 0) in_block = false;
        } else if (PyList_Append(new_lines.get(), line.get()) < 0) {
            return nullptr;
        }
    }
    if (PyErr_Occurred()) return nullptr;
    if (!rewrite_lines(module, file_path, new_lines.get())) return nullptr;
    Py_RETURN_NONE;
}

}  // namespace

PyObject* delete_blocks_from_html_file(PyObject* module, PyObject* const* args) {
    return delete_blocks(module, args[0], args[1], "<div", "</div>");
}

PyObject* delete_blocks_from_js_file(PyObject* module, PyObject* const* args) {
    return delete_blocks(module, args[0], args[1], "{", "}");
}

}  // namespace inst
