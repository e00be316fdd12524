// One simulated session of the strategy on the host's random spins, shared by
// Tollgrave_Simulator and the win-probability estimate (which calls it
// directly while the module's Tollgrave_Simulator is still the built-in).
#pragma once

#include "py_ref.hpp"

namespace tg {

// The four arguments of a session, borrowed from the caller.
struct SimulatorArgs {
    PyObject* base_unit;
    PyObject* initial_balance;
    PyObject* goal;
    PyObject* max_loss;
};

// From arguments bound in the parameters' order.
inline SimulatorArgs simulator_args(PyObject* const* args) { return {args[0], args[1], args[2], args[3]}; }

// 1 when the session reaches the goal ("yes"), 0 when not ("no"), -1 with an
// exception set.
int simulate_session(PyObject* module, const SimulatorArgs& args);

}  // namespace tg
