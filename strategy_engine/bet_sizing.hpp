// The stake for one spin: 9 streets times the stake per street at a level.
#pragma once

#include "py_ref.hpp"

namespace tg {

// find_bet_amount with Python objects, every step through the number protocol.
py::Ref bet_amount(PyObject* module, PyObject* Level, PyObject* prog, PyObject* base_unit,
                   PyObject* mode, PyObject* balance, PyObject* initial_balance_1);

}  // namespace tg
