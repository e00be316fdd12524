// `with open(path, mode) as file: body(file)`, through the built-in open.
#pragma once

#include "names.hpp"
#include "with_block.hpp"

namespace tg {

using py::BlockOutcome;

// The failed returns in this function come before body has run, with the Python error set. After
// that, entering and leaving the file is up to with_block, whose outcome is passed on unchanged.
template <class Body>
BlockOutcome with_open(PyObject* path, const char* mode, Body&& body) {
    py::Ref open = builtin("open");
    if (!open) return BlockOutcome::failed;
    py::Ref mode_obj = py::Ref::steal(PyUnicode_FromString(mode));
    if (!mode_obj) return BlockOutcome::failed;
    PyObject* argv[] = {path, mode_obj.get()};
    py::Ref manager = py::Ref::steal(PyObject_Vectorcall(open.get(), argv, 2, nullptr));
    if (!manager) return BlockOutcome::failed;
    return py::with_block(manager.get(), body);
}

}  // namespace tg
