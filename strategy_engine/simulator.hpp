// One simulated session of the strategy on the host's random spins, shared by
// Tollgrave_Simulator and the win-probability estimate (which calls it
// directly while the module's Tollgrave_Simulator is still the built-in).
#pragma once

#include "py_ref.hpp"

namespace tg {

// args: base_unit, initial_balance, goal, max_loss (borrowed).
// 1 when the session reaches the goal ("yes"), 0 when not ("no"), -1 with an
// exception set.
int simulate_session(PyObject* module, PyObject* const* args);

}  // namespace tg
