// ceiling_odds: the best chance any sequence of nine-street bets has
// (core/ceiling.hpp), for amounts given as Python numbers of whole cents.
#pragma once

#include "py_ref.hpp"

namespace tg::odds {

PyTypeObject* new_ceiling_odds_type();

// args: initial_balance, goal, max_loss, max_street_stake; max_states (NULL: the default).
PyObject* ceiling_odds(PyTypeObject* type, PyObject* const* args, PyObject* max_states);

}  // namespace tg::odds
