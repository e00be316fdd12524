// The solver's count of states against the caller's cap, and its pauses:
// from the first pause on it works without the interpreter lock, so that
// other threads run meanwhile, and takes it back every 50 ms or so to let
// signal handlers run (so Ctrl-C stops a long solve) and to ask the caller's
// cancel flag, if any, whether to stop. Taking the lock back
// may wait for another thread's turn to end, hence not at every pause. A
// small solve never lets go of the lock: that would cost more than the solve.
#pragma once

#include "chain.hpp"
#include "py_ref.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

namespace tg::odds {

// A signal handler or the cancel flag stopped the solve (the Python error is set).
struct Interrupted {};

class WorkBudget {
public:
    // is_set: the cancel flag's bound is_set method (borrowed; it outlives
    // the solve), or null for a solve no flag stops. SolveCancelled is what
    // a set flag raises.
    WorkBudget(std::uint64_t max_states, PyObject* is_set = nullptr, PyObject* cancelled = nullptr)
        : max_states_(max_states), is_set_(is_set), cancelled_(cancelled) {}
    WorkBudget(const WorkBudget&) = delete;
    WorkBudget& operator=(const WorkBudget&) = delete;
    // The solve's end takes the lock back itself (hold_lock); this is for an
    // exception that escapes it. Not noexcept: taking the lock may end the
    // thread (module_frame.hpp).
    ~WorkBudget() noexcept(false) { hold_lock(); }

    // One more distinct state.
    void count_state() {
        if (++states_ > max_states_) throw core::TooManyStates{states_};
        if (--until_pause_ == 0) pause();
    }

    // States counted for a group that is then walked again another way.
    void uncount(std::uint64_t n) { states_ -= n; }

    std::uint64_t states() const { return states_; }

    // Under the lock: throws Interrupted, with SolveCancelled set, once the
    // flag is set, or with the flag's own exception when asking it fails.
    void check_cancel() {
        if (!is_set_) return;
        py::Ref answer = py::Ref::steal(PyObject_CallNoArgs(is_set_));
        if (!answer) throw Interrupted{};
        const int set = PyObject_IsTrue(answer.get());
        if (set < 0) throw Interrupted{};
        if (set) {
            PyErr_SetString(cancelled_, "the solve was cancelled: its cancel flag is set");
            throw Interrupted{};
        }
    }

    // Back under the interpreter lock, before any Python call. Marked held
    // first: when the finalizing interpreter ends the thread there, the
    // unwind must not try again.
    void hold_lock() {
        if (PyThreadState* saved = std::exchange(saved_, nullptr)) PyEval_RestoreThread(saved);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint32_t kStatesPerPause = 1u << 16;
    static constexpr Clock::duration kSignalsEvery = std::chrono::milliseconds(50);

    void pause() {
        until_pause_ = kStatesPerPause;
        const Clock::time_point now = Clock::now();
        if (saved_ && now - checked_ < kSignalsEvery) return;
        checked_ = now;
        hold_lock();
        if (PyErr_CheckSignals() < 0) throw Interrupted{};
        check_cancel();
        saved_ = PyEval_SaveThread();
    }

    std::uint64_t max_states_;
    PyObject* is_set_;
    PyObject* cancelled_;
    std::uint64_t states_ = 0;
    std::uint32_t until_pause_ = kStatesPerPause;
    PyThreadState* saved_ = nullptr;
    Clock::time_point checked_{};
};

}  // namespace tg::odds
