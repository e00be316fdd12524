// ceiling_odds: the best chance any sequence of nine-street bets has
// (core/ceiling.hpp), for amounts given as Python numbers of whole cents.
#pragma once

#include "py_ref.hpp"

#include "odds_functions.hpp"

#include <cstdint>

namespace tg::odds {

// The solve weighs every bet at every balance: a range of 100,000 cents
// takes a second or so.
inline constexpr std::uint64_t kCeilingMaxStates = 200'000;

PyTypeObject* new_ceiling_odds_type();

// args: initial_balance, goal, max_loss, max_street_stake; max_states (NULL: the default).
PyObject* ceiling_odds(const ModuleTypes& types, PyObject* const* args, PyObject* max_states);

}  // namespace tg::odds
