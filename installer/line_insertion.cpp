// Inserting a text after the first line that holds an anchor, or after that
// line and the one or three lines that follow it. Whatever goes wrong inside a
// call is printed as one line, never raised (unless it is no Exception).
#include "installer.hpp"

namespace inst {

namespace {

// The three functions, by what they insert after: the anchor line, the
// anchor line and the one after it, or the anchor line and the three after it.
enum class InsertAfter { line, two_lines, three_lines };

// The lines after the anchor line that the text goes after.
constexpr Py_ssize_t lines_following(InsertAfter after) {
    switch (after) {
        case InsertAfter::line: return 0;
        case InsertAfter::two_lines: return 1;
        case InsertAfter::three_lines: return 3;
    }
    return 0;
}

// What the three functions share. True when the call has nothing to report
// any more (done, or a message printed); false with the exception set.
// `writing` turns true once the new lines are made and only the rewrite is left.
bool insert_after_anchor(PyObject* module, PyObject* file_path, PyObject* code_to_add,
                         PyObject* target_line, InsertAfter after, bool& writing) {
    py::Ref lines = read_lines(module, file_path);
    if (!lines) return false;
    py::Ref new_lines = py::Ref::steal(PyList_New(0));
    if (!new_lines) return false;
    bool found = false;

    py::Ref iter = py::Ref::steal(PyObject_GetIter(lines.get()));
    if (!iter) return false;
    Py_ssize_t i = 0;
    for (py::Ref line; line.reset(PyIter_Next(iter.get())), line; ++i) {
        if (PyList_Append(new_lines.get(), line.get()) < 0) return false;
        // `target_line in line and not found`: the substring test runs on every line.
        int contains = PySequence_Contains(line.get(), target_line);
        if (contains < 0) return false;
        if (!contains || found) continue;

        if (after == InsertAfter::line) {
            py::Ref newline = py::text("\n");
            if (!newline) return false;
            py::Ref ends = py::call_method(line.get(), "endswith", {newline.get()});
            if (!ends) return false;
            int truth = PyObject_IsTrue(ends.get());
            if (truth < 0) return false;
            if (truth) {
                py::Ref stripped = py::call_method(line.get(), "rstrip", {newline.get()});
                if (!stripped) return false;
                Py_ssize_t last = PyList_GET_SIZE(new_lines.get()) - 1;
                if (PyList_SetItem(new_lines.get(), last, stripped.release()) < 0) return false;
            }
        } else {
            Py_ssize_t count = PyObject_Size(lines.get());
            if (count < 0) return false;
            const Py_ssize_t wanted = lines_following(after);
            if (i + 1 < count) {
                if (i + wanted >= count) {
                    // The text needs all three following lines: their second copies close it.
                    py::Ref message = py::Ref::steal(PyUnicode_FromFormat(
                        "Target line '%S' is followed by fewer than three lines in file. "
                        "Code not added.",
                        target_line));
                    return message && print_line(module, message.get());
                }
                for (Py_ssize_t k = 1; k <= wanted; ++k) {
                    py::Ref next = py::Ref::steal(PySequence_GetItem(lines.get(), i + k));
                    if (!next || PyList_Append(new_lines.get(), next.get()) < 0) return false;
                }
            }
        }
        if (PyList_Append(new_lines.get(), code_to_add) < 0) return false;
        found = true;
    }
    if (PyErr_Occurred()) return false;

    if (!found) {
        py::Ref message = py::Ref::steal(PyUnicode_FromFormat(
            "Target line '%S' not found in file. Code not added.", target_line));
        return message && print_line(module, message.get());
    }
    writing = true;
    return rewrite_lines(module, file_path, new_lines.get());
}

PyObject* report_errors(PyObject* module, PyObject* const* args, InsertAfter after,
                        bool& read_only) {
    bool writing = false;
    if (insert_after_anchor(module, args[0], args[1], args[2], after, writing)) Py_RETURN_NONE;
    if (!PyErr_ExceptionMatches(PyExc_Exception)) return nullptr;
    if (writing && is_read_only_error()) read_only = true;
    PyObject* caught = PyErr_GetRaisedException();
    py::Ref message = py::Ref::steal(PyUnicode_FromFormat("An error occurred: %S", caught));
    if (message && print_line(module, message.get())) {
        Py_DECREF(caught);
        Py_RETURN_NONE;
    }
    // An error inside the handler carries the handled one as its context.
    PyObject* raised = PyErr_GetRaisedException();
    if (raised) {
        PyException_SetContext(raised, caught);
    } else {
        Py_DECREF(caught);
    }
    PyErr_SetRaisedException(raised);
    return nullptr;
}

}  // namespace

PyObject* insert_after_line(PyObject* module, PyObject* const* args, bool& read_only) {
    return report_errors(module, args, InsertAfter::line, read_only);
}

PyObject* insert_after_two_lines(PyObject* module, PyObject* const* args, bool& read_only) {
    return report_errors(module, args, InsertAfter::two_lines, read_only);
}

PyObject* insert_after_three_lines(PyObject* module, PyObject* const* args, bool& read_only) {
    return report_errors(module, args, InsertAfter::three_lines, read_only);
}

PyObject* add_code_after_line(PyObject* module, PyObject* const* args) {
    bool read_only = false;
    return insert_after_line(module, args, read_only);
}

PyObject* add_code_after_two_lines(PyObject* module, PyObject* const* args) {
    bool read_only = false;
    return insert_after_two_lines(module, args, read_only);
}

PyObject* add_code_after_three_lines(PyObject* module, PyObject* const* args) {
    bool read_only = false;
    return insert_after_three_lines(module, args, read_only);
}

}  // namespace inst
