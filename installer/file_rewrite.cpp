// Reading a host file and writing it back. Reads are plain `with open(...)`
// blocks. Writes do not truncate the host's file where they can help it: the
// new content goes to a temporary file beside the target, which then replaces
// it in one rename. In a folder that takes no new file (read-only, immutable)
// the file itself is rewritten in place, `with open(path, "w")`, when it is
// writable.
#include "installer.hpp"
#include "with_block.hpp"

#include <cerrno>

namespace inst {

namespace {

using Outcome = py::BlockOutcome;
using py::call;
using py::call_method;
using py::with_block;
using py::with_open;

// `with open(path, "r") as f: result = f.<method>()`; `result` is then read.
py::Ref read_with(PyObject* module, PyObject* path, const char* method) {
    py::Ref result;
    Outcome outcome = with_open(kBuiltins, module, path, "r", [&](PyObject* file) {
        result = call_method(file, method, {});
        return static_cast<bool>(result);
    });
    if (outcome == Outcome::failed) return {};
    if (!result) {
        // Only a context manager that swallowed the error gets here.
        PyErr_SetString(PyExc_UnboundLocalError,
                        "cannot access local variable 'lines' where it is not associated with a value");
        return {};
    }
    return result;
}

bool write_lines_to(PyObject* file, PyObject* lines) {
    return static_cast<bool>(call_method(file, "writelines", {lines}));
}

// `with open(path, "w") as f: f.writelines(lines)`, for a file_path that is no
// file-system path (a file descriptor): there is no folder to stage it in.
bool write_in_place(PyObject* open, PyObject* path, PyObject* lines) {
    return with_open(open, path, "w", [&](PyObject* f) { return write_lines_to(f, lines); }) !=
           Outcome::failed;
}

// Writes `lines` into the fresh temporary file `fd` and moves it over `target`.
// `fd_owned` turns true once a file object has taken charge of the descriptor.
bool stage_and_replace(PyObject* open, PyObject* os, PyObject* fd, PyObject* tmp,
                       PyObject* target, PyObject* mode_bits, PyObject* lines, bool& fd_owned) {
    py::Ref r = call_method(os, "fchmod", {fd, mode_bits});
    if (!r) return false;
    py::Ref mode = py::text("w");
    if (!mode) return false;
    py::Ref manager = call(open, {fd, mode.get()});
    if (!manager) return false;
    fd_owned = true;
    Outcome outcome = with_block(manager.get(), [&](PyObject* f) {
        if (!write_lines_to(f, lines)) return false;
        // On disk before the rename, so a crash cannot leave an empty file behind.
        py::Ref flushed = call_method(f, "flush", {});
        if (!flushed) return false;
        py::Ref fileno = call_method(f, "fileno", {});
        if (!fileno) return false;
        py::Ref synced = call_method(os, "fsync", {fileno.get()});
        return static_cast<bool>(synced);
    });
    if (outcome == Outcome::failed) return false;
    r = call_method(os, "replace", {tmp, target});
    return static_cast<bool>(r);
}

}  // namespace

bool is_read_only_error() {
    if (PyErr_ExceptionMatches(PyExc_PermissionError)) return true;
    if (!PyErr_ExceptionMatches(PyExc_OSError)) return false;
    PyObject* raised = PyErr_GetRaisedException();
    bool read_only = false;
    py::Ref code = py::Ref::steal(PyObject_GetAttrString(raised, "errno"));
    if (code && PyLong_Check(code.get())) {
        read_only = PyLong_AsLong(code.get()) == EROFS;
    }
    PyErr_Clear();
    PyErr_SetRaisedException(raised);
    return read_only;
}

py::Ref read_lines(PyObject* module, PyObject* path) { return read_with(module, path, "readlines"); }

py::Ref read_text(PyObject* module, PyObject* path) { return read_with(module, path, "read"); }

bool rewrite_lines(PyObject* module, PyObject* path, PyObject* lines) {
    py::Ref open = py::find_builtin(kBuiltins, module, "open");
    if (!open) return false;
    py::Ref fspath = py::Ref::steal(PyOS_FSPath(path));
    if (!fspath) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
        PyErr_Clear();
        return write_in_place(open.get(), path, lines);
    }
    py::Ref os = py::Ref::steal(PyImport_ImportModule("os"));
    if (!os) return false;
    py::Ref tempfile = py::Ref::steal(PyImport_ImportModule("tempfile"));
    if (!tempfile) return false;
    py::Ref os_path = attr(os.get(), "path");
    if (!os_path) return false;

    // A rename would replace a file its user may not write: first open it for
    // writing (without truncating), so such a file fails as open(path, "w") does.
    py::Ref write_only = attr(os.get(), "O_WRONLY");
    if (!write_only) return false;
    py::Ref probe = call_method(os.get(), "open", {path, write_only.get()});
    if (!probe) return false;
    py::Ref closed = call_method(os.get(), "close", {probe.get()});
    if (!closed) return false;

    // The target of a symbolic link is rewritten; the link stays a link.
    py::Ref target = call_method(os_path.get(), "realpath", {fspath.get()});
    if (!target) return false;
    py::Ref folder = call_method(os_path.get(), "dirname", {target.get()});
    if (!folder) return false;
    py::Ref name = call_method(os_path.get(), "basename", {target.get()});
    if (!name) return false;
    py::Ref st = call_method(os.get(), "stat", {target.get()});
    if (!st) return false;
    py::Ref st_mode = attr(st.get(), "st_mode");
    if (!st_mode) return false;
    py::Ref permission_mask = py::int_obj(07777);
    if (!permission_mask) return false;
    py::Ref mode_bits = py::Ref::steal(PyNumber_And(st_mode.get(), permission_mask.get()));
    if (!mode_bits) return false;

    // A hidden name beside the target: same file system, so the rename is atomic.
    const bool as_bytes = PyBytes_Check(target.get());
    py::Ref prefix = py::Ref::steal(
        as_bytes ? PyBytes_FromFormat(".%s.", PyBytes_AS_STRING(name.get()))
                 : PyUnicode_FromFormat(".%U.", name.get()));
    if (!prefix) return false;
    py::Ref suffix = py::Ref::steal(as_bytes ? PyBytes_FromString(".tmp")
                                             : PyUnicode_FromString(".tmp"));
    if (!suffix) return false;
    py::Ref kwnames = py::Ref::steal(Py_BuildValue("(sss)", "suffix", "prefix", "dir"));
    if (!kwnames) return false;
    py::Ref mkstemp = attr(tempfile.get(), "mkstemp");
    if (!mkstemp) return false;
    py::Ref made = call(mkstemp.get(), {suffix.get(), prefix.get(), folder.get()}, kwnames.get());
    if (!made) {
        // The folder takes no new file, but the file itself was open for writing above.
        if (!is_read_only_error()) return false;
        PyErr_Clear();
        return write_in_place(open.get(), path, lines);
    }
    PyObject* fd = PyTuple_GetItem(made.get(), 0);
    if (!fd) return false;
    PyObject* tmp = PyTuple_GetItem(made.get(), 1);
    if (!tmp) return false;

    bool fd_owned = false;
    if (stage_and_replace(open.get(), os.get(), fd, tmp, target.get(), mode_bits.get(), lines,
                          fd_owned)) {
        return true;
    }
    // Clean up, then report the failure that stopped the write.
    PyObject* exc = PyErr_GetRaisedException();
    if (!fd_owned) {
        py::Ref closed = call_method(os.get(), "close", {fd});
        if (!closed) PyErr_Clear();
    }
    py::Ref removed = call_method(os.get(), "unlink", {tmp});
    if (!removed) PyErr_Clear();
    PyErr_SetRaisedException(exc);
    return false;
}

}  // namespace inst
