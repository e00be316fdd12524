// The two result types: struct sequences, so every attribute is read-only
// and the repr names each figure. final_balances is an attribute only (not
// part of the tuple, nor of the repr, which it would flood).
#pragma once

#include "py_ref.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace tg::odds {

PyTypeObject* new_simulator_odds_type();
PyTypeObject* new_session_odds_type();

py::Ref simulator_odds_result(PyTypeObject* type, double win, double expected_spins, std::uint64_t states);

struct SessionFigures {
    double won, lost, table_limit, tied;
    double expected_bets, expected_balance;
    double dropped;  // the chance left out by drop_below
    std::uint64_t states;
    std::vector<std::pair<double, double>> final_balances;  // ascending by balance
};

py::Ref session_odds_result(PyTypeObject* type, const SessionFigures& f);

}  // namespace tg::odds
