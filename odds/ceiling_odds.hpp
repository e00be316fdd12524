// ceiling_odds: the best chance any sequence of nine-street bets has
// (core/ceiling.hpp), for amounts given as Python numbers of whole cents,
// over every cent or over the amounts a table's chips make.
#pragma once

#include "py_ref.hpp"

#include "odds_functions.hpp"

#include <cstddef>
#include <cstdint>

namespace tg::odds {

// A range of 10^6 cents (goal + loss of 10,000) solves in seconds, in about
// 45 bytes a balance.
inline constexpr std::uint64_t kCeilingMaxStates = 1'000'000;

// A table has a handful of chip values; more distinct ones than this are refused.
inline constexpr std::size_t kMostChips = 64;

PyTypeObject* new_ceiling_odds_type();

// args: initial_balance, goal, max_loss, max_street_stake; keywords: max_states,
// chips, cancel (each NULL when not given).
PyObject* ceiling_odds(const ModuleTypes& types, PyObject* const* args, PyObject* const* keywords);

}  // namespace tg::odds
