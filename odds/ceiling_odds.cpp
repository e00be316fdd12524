#include "ceiling_odds.hpp"

#include "arguments.hpp"
#include "ceiling.hpp"

#include <cmath>
#include <cstdint>
#include <new>

namespace tg::odds {

namespace {

PyStructSequence_Field kFields[] = {
    {"chance", "best chance of reaching the goal over every sequence of nine-street bets"},
    {"first_bet_per_street", "what the best policy bets per street from the start (0: no bet can be placed)"},
    {"states", "number of balances (in cents) solved"},
    {nullptr, nullptr},
};

PyStructSequence_Desc kDesc = {
    "tollgrave_odds.CeilingOdds",
    "The best chance of reaching the goal that any sequence of nine-street bets has.",
    kFields,
    3,
};

// An amount of whole cents, as cents.
bool read_cents(PyObject* o, const char* name, std::int64_t& out) {
    Amount a;
    if (!read_amount(o, name, a)) return false;
    const double cents = std::round(a.value * 100.0);
    // x * 100 of an amount of whole cents is off by a few units in its last place at most
    if (std::fabs(cents - a.value * 100.0) > 1e-6 + 4.5e-16 * std::fabs(cents)) {
        PyErr_Format(PyExc_ValueError, "%s must be a whole number of cents, got %R", name, o);
        return false;
    }
    out = static_cast<std::int64_t>(cents);
    return true;
}

}  // namespace

PyTypeObject* new_ceiling_odds_type() { return PyStructSequence_NewType(&kDesc); }

PyObject* ceiling_odds(const ModuleTypes& types, PyObject* const* args, PyObject* max_states_arg) {
    std::int64_t balance, goal, loss, limit;
    std::uint64_t max_states = kCeilingMaxStates;
    if (!read_cents(args[0], "initial_balance", balance) || !read_cents(args[1], "goal", goal) ||
        !read_cents(args[2], "max_loss", loss) || !read_cents(args[3], "max_street_stake", limit) ||
        (max_states_arg && !read_max_states(max_states_arg, max_states))) {
        return nullptr;
    }
    if (goal <= 0 || loss < 0 || limit <= 0) {
        PyErr_SetString(PyExc_ValueError, "goal and max_street_stake must be greater than 0, max_loss at least 0");
        return nullptr;
    }
    const core::CeilingQuestion q{balance, balance + goal, balance - loss, limit};
    core::CeilingAnswer answer{};
    bool interrupted = false, too_large = false, no_memory = false;
    std::uint64_t states = 0;
    // Without the interpreter lock throughout; taken back now and then only
    // to let a signal handler run (Ctrl-C stops a long solve).
    PyThreadState* saved = PyEval_SaveThread();
    auto keep_going = [&] {
        PyEval_RestoreThread(saved);
        const bool go = PyErr_CheckSignals() == 0;
        saved = PyEval_SaveThread();
        return go;
    };
    try {
        answer = core::solve_ceiling(q, max_states, keep_going);
    } catch (const core::CeilingTooLarge& e) {
        too_large = true;
        states = e.states;
    } catch (const core::CeilingStopped&) {
        interrupted = true;
    } catch (const std::bad_alloc&) {
        no_memory = true;
    }
    PyEval_RestoreThread(saved);
    if (interrupted) return nullptr;  // the handler's exception is set
    if (no_memory) return PyErr_NoMemory();
    if (too_large) {
        PyErr_Format(types.state_limit_error,
                     "the ceiling spans %llu balances in cents, more than max_states=%llu; raise max_states",
                     static_cast<unsigned long long>(states), static_cast<unsigned long long>(max_states));
        return nullptr;
    }
    py::Ref r = py::Ref::steal(PyStructSequence_New(types.ceiling_odds));
    if (!r) return nullptr;
    PyObject* items[] = {PyFloat_FromDouble(answer.chance),
                         PyFloat_FromDouble(static_cast<double>(answer.first_bet) / 100.0),
                         PyLong_FromUnsignedLongLong(answer.states)};
    bool ok = true;
    for (Py_ssize_t i = 0; i < 3; ++i) {
        if (!items[i]) {
            ok = false;
        } else {
            PyStructSequence_SetItem(r.get(), i, items[i]);  // steals
        }
    }
    return ok ? r.release() : nullptr;
}

}  // namespace tg::odds
