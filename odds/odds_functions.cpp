// simulator_odds and session_odds: the arguments checked, the chain built,
// the solve run (without the interpreter lock once it grows long), and its
// failures turned into Python exceptions at this one boundary.
#include "odds_functions.hpp"

#include "arguments.hpp"
#include "bounded_solver.hpp"
#include "results.hpp"
#include "session_chain.hpp"
#include "session_stakes.hpp"
#include "simulator_chain.hpp"
#include "solver.hpp"
#include "work_budget.hpp"

#include "round2.hpp"
#include "session_rules.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

namespace tg::odds {

namespace {

using core::BoundedSolver;
using core::SessionAmounts;
using core::SessionChain;
using core::SessionStakes;
using core::SimulatorChain;
using core::Solver;

// A null pointer is an omitted argument and takes the default; None is not one, and
// read_max_states refuses it.
bool read_cap(PyObject* o, std::uint64_t& out) {
    if (!o) {
        out = kDefaultMaxStates;
        return true;
    }
    return read_max_states(o, out);
}

// Runs `solve` and turns what it throws into the Python exception, with the
// interpreter lock held again first. A forced unwind (module_frame.hpp) and
// whatever else is not ours pass through.
// Past the cap, each function names its own way on: the simulator's chance is what
// Tollgrave_Percentage estimates; a live session's ledger has its bounded solve.
constexpr const char* kSimulatorPastCap =
    ", or use the Monte Carlo estimate Tollgrave.Tollgrave_Percentage instead";
constexpr const char* kSessionPastCap = ", or pass drop_below for an interval that holds the exact odds";

template <class Solve>
bool run_solve(const ModuleTypes& types, std::uint64_t max_states, PyObject* is_set, const char* past_cap_hint,
               Solve&& solve) {
    WorkBudget budget(max_states, is_set, types.solve_cancelled);
    try {
        budget.check_cancel();  // a solve too short to pause is still asked once
        solve(budget);
        budget.hold_lock();
        return true;
    } catch (const core::TooManyStates& e) {
        budget.hold_lock();
        PyErr_Format(types.state_limit_error, "the session reaches more than %llu states (%llu so far); raise max_states%s",
                     static_cast<unsigned long long>(max_states), e.reached, past_cap_hint);
    } catch (const core::SolveError& e) {
        budget.hold_lock();
        PyErr_Format(PyExc_ValueError, "no exact odds: %s", e.what());
    } catch (const Interrupted&) {
        budget.hold_lock();  // the signal handler's exception is set
    } catch (const std::bad_alloc&) {
        budget.hold_lock();
        PyErr_NoMemory();
    } catch (...) {
        budget.hold_lock();
        throw;
    }
    return false;
}

// drop_below: a chance at least 0 and below 1 (0: drop nothing; 1 would drop
// every state, the entry too). A float or an int (of which only 0 is in range,
// however large it is); bool, like every amount's, is refused.
bool read_drop_below(PyObject* o, double& out) {
    out = 0;
    if (!o) return true;
    auto out_of_range = [&] {
        PyErr_Format(PyExc_ValueError, "drop_below must be a chance at least 0 and below 1, got %R", o);
        return false;
    };
    if (PyBool_Check(o)) {
        PyErr_SetString(PyExc_TypeError, "drop_below must be a float or an int, not bool");
        return false;
    }
    if (PyFloat_Check(o)) {
        const double v = PyFloat_AS_DOUBLE(o);
        if (!(v >= 0 && v < 1)) return out_of_range();
        out = v;
        return true;
    }
    if (PyLong_Check(o)) return _PyLong_Sign(o) == 0 || out_of_range();
    PyErr_Format(PyExc_TypeError, "drop_below must be a float or an int, not %.200s", Py_TYPE(o)->tp_name);
    return false;
}

// start: None, or (balance, peak, level) of a session under way.
bool read_start(PyObject* o, std::optional<core::StartState>& out) {
    out.reset();
    if (!o || o == Py_None) return true;
    // Only a tuple will do: it cannot change while an item's __index__ runs, so the borrowed items
    // stay valid.
    if (!PyTuple_Check(o) || PyTuple_GET_SIZE(o) != 3) {
        PyErr_SetString(PyExc_TypeError, "start must be a tuple (balance, peak, level)");
        return false;
    }
    Amount balance, peak;
    if (!read_amount(PyTuple_GET_ITEM(o, 0), "start balance", balance) ||
        !read_amount(PyTuple_GET_ITEM(o, 1), "start peak", peak)) {
        return false;
    }
    PyObject* level = PyTuple_GET_ITEM(o, 2);
    if (!PyLong_Check(level) || PyBool_Check(level)) {
        PyErr_SetString(PyExc_TypeError, "start level must be an int");
        return false;
    }
    int overflow = 0;
    const long long v = PyLong_AsLongLongAndOverflow(level, &overflow);
    if (v == -1 && PyErr_Occurred()) return false;
    // The upper limit keeps the cast to int below, and the level + 1 in session_odds, free of
    // overflow.
    if (overflow || v < -1 || v > 100000) {
        PyErr_Format(PyExc_ValueError, "start level must be -1 (the base stake) or more, got %R", level);
        return false;
    }
    // Compared after rounding to two decimals, so 100.004 over a peak of 100.001 passes, as both
    // become 100.0.
    const double b = num::round2(balance.value), p = num::round2(peak.value);
    if (b > p) {
        PyErr_SetString(PyExc_ValueError, "start balance must not be above its peak");
        return false;
    }
    // StartState takes the peak before the balance, the other way round from the Python tuple.
    out = core::StartState{p, b, static_cast<int>(v)};
    return true;
}

}  // namespace

PyObject* simulator_odds(const ModuleTypes& types, PyObject* const* args, PyObject* const* keywords) {
    Amount u, ib, goal, ml;
    std::uint64_t max_states;
    py::Ref is_set;
    if (!read_base_unit(args[0], u) || !read_amount(args[1], "initial_balance", ib) ||
        !read_amount(args[2], "goal", goal) || !read_amount(args[3], "max_loss", ml) ||
        !read_cap(keywords[0], max_states) || !read_cancel(keywords[1], is_set)) {
        return nullptr;
    }
    double win = 0, spins = 0;
    std::uint64_t states = 0;
    const bool ok = run_solve(types, max_states, is_set.get(), kSimulatorPastCap, [&](WorkBudget& budget) {
        SimulatorChain chain(core::SimulatorAmounts{u.value, u.is_int, ib.value, goal.value, ml.value});
        Solver<SimulatorChain, WorkBudget> solver(chain, budget);
        spins = solver.run();
        win = chain.win();
        states = budget.states();
    });
    if (!ok) return nullptr;
    return simulator_odds_result(types.simulator_odds, std::min(1.0, win), spins, states).release();
}

PyObject* session_odds(const ModuleTypes& types, PyObject* const* args, PyObject* const* keywords) {
    Amount u, ib, goal, ml, limit;
    std::uint64_t max_states;
    double drop_below;
    std::optional<core::StartState> start;
    py::Ref is_set;
    if (!read_base_unit(args[0], u) || !read_amount(args[1], "initial_balance", ib) ||
        !read_amount(args[2], "goal", goal) || !read_amount(args[3], "max_loss", ml) ||
        !read_progression(args[4]) || !read_amount(args[5], "max_street_stake", limit) ||
        !read_cap(keywords[0], max_states) || !read_drop_below(keywords[1], drop_below) ||
        !read_start(keywords[2], start) || !read_cancel(keywords[3], is_set)) {
        return nullptr;
    }
    const SessionAmounts amounts{ib.value, goal.value, ml.value, limit.value};
    SessionStakes stakes;
    if (!session_stakes(u, args[4], amounts, max_states, stakes)) return nullptr;

    SessionFigures f{};
    if (start && start->level + 1 >= static_cast<int>(stakes.stake.size())) {
        // past the last stake the table covers every session has stopped: the same state as there
        start->level = static_cast<int>(stakes.stake.size()) - 2;
    }
    const bool ok = run_solve(types, max_states, is_set.get(), kSessionPastCap, [&](WorkBudget& budget) {
        SessionChain chain(amounts, std::move(stakes), start);
        if (drop_below > 0) {
            BoundedSolver<SessionChain, WorkBudget> solver(chain, budget, drop_below);
            f.expected_bets = solver.run();
            f.dropped = std::min(1.0, solver.dropped());  // summed in floating point
        } else {
            Solver<SessionChain, WorkBudget> solver(chain, budget);
            f.expected_bets = solver.run();
            f.dropped = 0;
        }
        f.states = budget.states();
        f.won = chain.result[0];
        f.lost = chain.result[1];
        f.table_limit = chain.result[2];
        f.tied = chain.result[3];
        f.expected_balance = chain.balance_sum;
        f.final_balances.reserve(chain.finals.size());
        chain.finals.for_each([&](double balance, double p) { f.final_balances.emplace_back(balance, p); });
        std::sort(f.final_balances.begin(), f.final_balances.end());
    });
    if (!ok) return nullptr;
    return session_odds_result(types.session_odds, f).release();
}

namespace {

// losses: an int, at least 0; true with `past_end` when no stake is that far.
bool read_losses(PyObject* o, PyObject* progression, long long& losses, bool& past_end) {
    if (!PyLong_Check(o) || PyBool_Check(o)) {
        PyErr_Format(PyExc_TypeError, "losses must be an int, not %.200s", Py_TYPE(o)->tp_name);
        return false;
    }
    int overflow = 0;
    losses = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (losses == -1 && PyErr_Occurred()) return false;
    if (overflow < 0 || (!overflow && losses < 0)) {
        PyErr_Format(PyExc_ValueError, "losses must be at least 0, got %R", o);
        return false;
    }
    // On overflow losses is -1, so a caller must look at past_end before using it. With a
    // progression of 3 items, 3 + kDoublings losses still have a stake and one more does not.
    past_end = overflow > 0 || losses > PyList_GET_SIZE(progression) + core::kDoublings;
    return true;
}

// The stake after `losses` losses in a row, within the progression and its doublings.
py::Ref stake_after(const Amount& u, PyObject* progression, long long losses) {
    StakeWalk walk;
    if (!walk.start(u, progression)) return {};
    // The counter runs one behind the losses: for 3 losses the walk steps on while it is below 2.
    while (walk.counter() + 1 < losses) {
        if (!walk.next()) return {};
    }
    // The walk ends with this function, so the stake needs a reference that outlives it.
    return py::Ref::borrow(walk.stake());
}

// Null for goes_on; session_stop returns None before it would ask for that text.
const char* stop_text(core::Stop s) {
    switch (s) {
        case core::Stop::goal: return "goal";
        case core::Stop::loss_floor: return "loss floor";
        case core::Stop::street_limit: return "street limit";
        case core::Stop::goes_on: break;
    }
    return nullptr;
}

const char* result_text(core::Result r) {
    switch (r) {
        case core::Result::won: return "Won";
        case core::Result::lost: return "Lost";
        case core::Result::table_limit: return "Table Limit";
        case core::Result::tied: return "Tied";
    }
    return "Tied";
}

}  // namespace

// base_unit is read first: its __index__ may change the list. After the progression is checked
// only losses is read, which must be an int and runs no Python code.
PyObject* session_stake(PyObject* const* args) {
    Amount u;
    if (!read_base_unit(args[0], u) || !read_progression(args[1])) return nullptr;
    long long losses;
    bool past_end;
    if (!read_losses(args[2], args[1], losses, past_end)) return nullptr;
    if (past_end) Py_RETURN_NONE;
    return stake_after(u, args[1], losses).release();
}

// None stands for a session that goes on, so losses past the last doubling raise an error here,
// where session_stake answers None. The balance gets a wider bound than the amounts, since
// winnings can carry it past theirs.
PyObject* session_stop(PyObject* const* args) {
    Amount u, ib, goal, ml, limit, balance;
    if (!read_base_unit(args[0], u) || !read_amount(args[1], "initial_balance", ib) ||
        !read_amount(args[2], "goal", goal) || !read_amount(args[3], "max_loss", ml) ||
        !read_progression(args[4]) || !read_amount(args[5], "max_street_stake", limit) ||
        !read_balance(args[6], balance)) {
        return nullptr;
    }
    long long losses;
    bool past_end;
    if (!read_losses(args[7], args[4], losses, past_end)) return nullptr;
    if (past_end) {
        PyErr_Format(PyExc_ValueError,
                     "losses: a session never loses %R bets in a row (past the progression and its %d "
                     "doublings it has no stake)",
                     args[7], core::kDoublings);
        return nullptr;
    }
    py::Ref stake = stake_after(u, args[4], losses);
    if (!stake) return nullptr;
    double value, per_street;
    if (!stake_figures(stake.get(), value, per_street)) {
        // An int too large for a float's division: the floor stops the
        // session before its stake per street is ever worked out.
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return nullptr;
        // Returning a result while an exception is set is an error in itself, so it is cleared
        // first.
        PyErr_Clear();
        // Infinity is above every max_street_stake that read_amount accepts.
        per_street = HUGE_VAL;
    }
    // Goal and loss become balances: 100, 50 and 30 give 150 and 70.
    const core::Ledger l{ib.value, ib.value + goal.value, ib.value - ml.value, limit.value};
    const core::Stop stop = core::stop_of(l, balance.value, value, per_street);
    if (stop == core::Stop::goes_on) Py_RETURN_NONE;
    return Py_BuildValue("(ssd)", stop_text(stop), result_text(core::result_of(l, balance.value, value, per_street)),
                         per_street);
}

}  // namespace tg::odds
