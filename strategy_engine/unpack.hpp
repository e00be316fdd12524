// Unpacking `a, b = value` with the interpreter's own errors.
#pragma once

#include "py_ref.hpp"

namespace tg {

// Unpacks exactly two items (new references). False with the error of the
// UNPACK_SEQUENCE instruction set: TypeError for a non-iterable, ValueError
// for too few or too many values.
bool unpack2(PyObject* value, py::Ref& first, py::Ref& second);

}  // namespace tg
