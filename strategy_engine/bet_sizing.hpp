// The stake for one spin: 9 streets times the stake per street at a level.
// The rule is written here for Python objects (bet_amount) and, for doubles
// where they give the same answer, in the core (simulator_rules.hpp), where
// the odds stake, and credit a win, exactly as the simulator does.
#pragma once

#include "pynum.hpp"
#include "py_ref.hpp"
#include "simulator_rules.hpp"

#include <cstdint>

namespace tg {

// find_bet_amount with Python objects, every step through the number protocol.
py::Ref bet_amount(PyObject* module, PyObject* Level, PyObject* prog, PyObject* base_unit,
                   PyObject* mode, PyObject* balance, PyObject* initial_balance_1);

}  // namespace tg
