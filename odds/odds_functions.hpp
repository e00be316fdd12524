// The functions of tollgrave_odds, bound by its module (module.cpp).
#pragma once

#include "py_ref.hpp"

#include <cstdint>

namespace tg::odds {

struct ModuleTypes {
    PyTypeObject* simulator_odds;
    PyTypeObject* session_odds;
    PyTypeObject* ceiling_odds;
    // tollgrave_odds.StateLimitError, a ValueError: a solve past its max_states.
    PyObject* state_limit_error;
    // tollgrave_odds.SolveCancelled: a solve whose `cancel` flag was set stopped early.
    PyObject* solve_cancelled;
};

// The keyword max_states when not given (the module's DEFAULT_MAX_STATES).
inline constexpr std::uint64_t kDefaultMaxStates = 20'000'000;

// args: base_unit, initial_balance, goal, max_loss; keywords: max_states, cancel
// (each NULL when not given).
PyObject* simulator_odds(const ModuleTypes& types, PyObject* const* args, PyObject* const* keywords);

// args: base_unit, initial_balance, goal, max_loss, progression, max_street_stake; keywords:
// max_states, drop_below, start, cancel (each NULL when not given). A set cancel
// flag (its is_set() true) raises SolveCancelled.
PyObject* session_odds(const ModuleTypes& types, PyObject* const* args, PyObject* const* keywords);

// args: base_unit, progression, losses. The live session's stake after
// `losses` losses in a row (0: the base stake), the number Python makes
// (an int for an int base unit); None past the progression and its doublings.
PyObject* session_stake(PyObject* const* args);

// args: base_unit, initial_balance, goal, max_loss, progression,
// max_street_stake, balance, losses. The live session's loop test at that
// balance with the stake after `losses` losses in a row: None while it
// holds, else (why, result, stake per street), `why` the first term that
// fails ("goal", "loss floor", "street limit") and `result` the session's
// result if it stopped there ("Won", "Lost", "Table Limit", "Tied").
PyObject* session_stop(PyObject* const* args);

}  // namespace tg::odds
