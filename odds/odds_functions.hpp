// The two functions of tollgrave_odds, bound by its module (module.cpp).
#pragma once

#include "py_ref.hpp"

namespace tg::odds {

struct ModuleTypes {
    PyTypeObject* simulator_odds;
    PyTypeObject* session_odds;
    PyTypeObject* ceiling_odds;
};

// args: base_unit, initial_balance, goal, max_loss; max_states.
PyObject* simulator_odds(const ModuleTypes& types, PyObject* const* args, PyObject* max_states);

// args: base_unit, initial_balance, goal, max_loss, progression, max_street_stake; keywords:
// max_states, drop_below, start (each NULL when not given).
PyObject* session_odds(const ModuleTypes& types, PyObject* const* args, PyObject* const* keywords);

}  // namespace tg::odds
