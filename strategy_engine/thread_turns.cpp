#include "thread_turns.hpp"

#include <chrono>

namespace tg {

std::uint32_t detail::steps = 0;

namespace {

using Clock = std::chrono::steady_clock;

// When this thread last took the lock back: each thread measures its own
// hold, so two threads in the engine take turns instead of handing the lock
// to each other at every check.
thread_local Clock::time_point t_held_since{};

}  // namespace

bool detail::take_turn() {
    if (PyErr_CheckSignals() < 0) return false;
    const Clock::time_point now = Clock::now();
    // sys.getswitchinterval() in microseconds, without a Python call; the host may change it.
    const auto interval = std::chrono::microseconds(_PyEval_GetSwitchInterval());
    if (now - t_held_since < 2 * interval) return true;
    PyThreadState* self = PyEval_SaveThread();
    PyEval_RestoreThread(self);
    t_held_since = Clock::now();
    return true;
}

}  // namespace tg
