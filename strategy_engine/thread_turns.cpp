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

// sys.getswitchinterval as it was when the module loaded: the interpreter keeps
// the interval behind private API only, and a host that replaces the function
// in sys later does not change what the interpreter does.
PyObject* g_get_switch_interval = nullptr;

}  // namespace

bool detail::keep_switch_interval() {
    if (g_get_switch_interval) return true;
    py::Ref sys = py::Ref::steal(PyImport_ImportModule("sys"));
    if (!sys) return false;
    g_get_switch_interval = PyObject_GetAttrString(sys.get(), "getswitchinterval");
    return g_get_switch_interval != nullptr;
}

bool detail::take_turn() {
    if (PyErr_CheckSignals() < 0) return false;
    const Clock::time_point now = Clock::now();
    // Asked each time: the host may change it.
    py::Ref seconds = py::Ref::steal(PyObject_CallNoArgs(g_get_switch_interval));
    if (!seconds) return false;
    const double value = PyFloat_AsDouble(seconds.get());
    if (value == -1.0 && PyErr_Occurred()) return false;
    const auto interval = std::chrono::duration<double>(value);
    if (now - t_held_since < 2 * interval) return true;
    PyThreadState* self = PyEval_SaveThread();
    PyEval_RestoreThread(self);
    t_held_since = Clock::now();
    return true;
}

}  // namespace tg
