// The user's progression: the settings file the host writes from its strategy
// form, and the progression text in it.
#include "functions.hpp"
#include "names.hpp"
#include "thread_turns.hpp"
#include "with_block.hpp"

namespace tg {

// Returns None for an empty file, otherwise whatever json.load gives, as a new reference. Both os
// and json are looked up in the module at the moment of use, so json is not needed when the file
// is empty.
PyObject* read_data_from_file(PyObject* module, PyObject* file_path) {
    py::Ref os = lookup(module, "os");
    if (!os) return nullptr;
    py::Ref stat = call_method(os.get(), "stat", {file_path});
    if (!stat) return nullptr;
    py::Ref size = attr(stat.get(), "st_size");
    if (!size) return nullptr;
    py::Ref zero = int_obj(0);
    if (!zero) return nullptr;
    int empty = PyObject_RichCompareBool(size.get(), zero.get(), Py_EQ);
    if (empty < 0) return nullptr;
    if (empty) Py_RETURN_NONE;  // nothing written yet; the file is not opened

    py::Ref data;
    py::BlockOutcome outcome = py::with_open(kBuiltins, module, file_path, "r", [&](PyObject* file) {
        py::Ref json = lookup(module, "json");
        if (!json) return false;
        data = call_method(json.get(), "load", {file});
        // An empty reference here means the load raised, and false tells the with block that its
        // body failed.
        return static_cast<bool>(data);
    });
    if (outcome == py::BlockOutcome::failed) return nullptr;
    // Reached when the block did not fail as a whole though its body gave no data, as when the
    // context manager's exit swallows the exception.
    if (!data) {
        PyErr_SetString(PyExc_UnboundLocalError,
                        "cannot access local variable 'data' where it is not associated with a value");
        return nullptr;
    }
    return data.release();
}

// Turns comma-separated text into a list of ints: "1, 2,,3 " splits into "1", " 2", "" and "3 "
// and gives [1, 2, 3]. A piece that int() rejects fails the whole call and drops the list built so
// far. When get answers None, the split call raises AttributeError.
PyObject* process_data(PyObject*, PyObject* data) {
    py::Ref key = py::text("Tollgrave_progs");
    if (!key) return nullptr;
    py::Ref text = call_method(data, "get", {key.get()});
    if (!text) return nullptr;
    py::Ref comma = py::text(",");
    if (!comma) return nullptr;
    py::Ref pieces = call_method(text.get(), "split", {comma.get()});
    if (!pieces) return nullptr;
    py::Ref progression = py::Ref::steal(PyList_New(0));
    if (!progression) return nullptr;
    py::Ref it = py::Ref::steal(PyObject_GetIter(pieces.get()));
    if (!it) return nullptr;
    while (py::Ref item = py::Ref::steal(PyIter_Next(it.get()))) {
        if (!step()) return nullptr;  // a long progression text is a loop without bytecode
        py::Ref stripped = call_method(item.get(), "strip", {});
        if (!stripped) return nullptr;
        int keep = PyObject_IsTrue(stripped.get());
        if (keep < 0) return nullptr;
        // Blank pieces, such as the one after a trailing comma, are skipped because int("") would
        // raise ValueError.
        if (!keep) continue;
        stripped = call_method(item.get(), "strip", {});
        if (!stripped) return nullptr;
        py::Ref value = call(reinterpret_cast<PyObject*>(&PyLong_Type), {stripped.get()});
        if (!value || PyList_Append(progression.get(), value.get()) < 0) return nullptr;
    }
    // PyIter_Next gives null both at the end and on an error, so only this check keeps a failed
    // iteration from returning a shortened list.
    if (PyErr_Occurred()) return nullptr;
    return progression.release();
}

}  // namespace tg
