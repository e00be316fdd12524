// simulator_odds and session_odds: the arguments checked, the chain built,
// the solve run (without the interpreter lock once it grows long), and its
// failures turned into Python exceptions at this one boundary.
#include "odds_functions.hpp"

#include "arguments.hpp"
#include "results.hpp"
#include "session_chain.hpp"
#include "session_stakes.hpp"
#include "simulator_chain.hpp"
#include "solver.hpp"
#include "work_budget.hpp"

#include "session_rules.hpp"

#include <algorithm>
#include <new>

namespace tg::odds {

namespace {

using core::SessionAmounts;
using core::SessionChain;
using core::SessionStakes;
using core::SimulatorChain;
using core::Solver;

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
template <class Solve>
bool run_solve(std::uint64_t max_states, Solve&& solve) {
    WorkBudget budget(max_states);
    try {
        solve(budget);
        budget.hold_lock();
        return true;
    } catch (const core::TooManyStates& e) {
        budget.hold_lock();
        PyErr_Format(PyExc_ValueError,
                     "the session reaches more than %llu states (%llu so far); raise max_states, or "
                     "use the Monte Carlo estimate Tollgrave.Tollgrave_Percentage instead",
                     static_cast<unsigned long long>(max_states), e.reached);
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

}  // namespace

PyObject* simulator_odds(const ModuleTypes& types, PyObject* const* args, PyObject* max_states_arg) {
    Amount u, ib, goal, ml;
    std::uint64_t max_states;
    if (!read_base_unit(args[0], u) || !read_amount(args[1], "initial_balance", ib) ||
        !read_amount(args[2], "goal", goal) || !read_amount(args[3], "max_loss", ml) ||
        !read_cap(max_states_arg, max_states)) {
        return nullptr;
    }
    double win = 0, spins = 0;
    std::uint64_t states = 0;
    const bool ok = run_solve(max_states, [&](WorkBudget& budget) {
        SimulatorChain chain(core::SimulatorAmounts{u.value, u.is_int, ib.value, goal.value, ml.value});
        Solver<SimulatorChain, WorkBudget> solver(chain, budget);
        spins = solver.run();
        win = chain.win();
        states = budget.states();
    });
    if (!ok) return nullptr;
    return simulator_odds_result(types.simulator_odds, std::min(1.0, win), spins, states).release();
}

PyObject* session_odds(const ModuleTypes& types, PyObject* const* args, PyObject* max_states_arg) {
    Amount u, ib, goal, ml, limit;
    std::uint64_t max_states;
    if (!read_base_unit(args[0], u) || !read_amount(args[1], "initial_balance", ib) ||
        !read_amount(args[2], "goal", goal) || !read_amount(args[3], "max_loss", ml) ||
        !read_progression(args[4]) || !read_amount(args[5], "max_street_stake", limit) ||
        !read_cap(max_states_arg, max_states)) {
        return nullptr;
    }
    const SessionAmounts amounts{ib.value, goal.value, ml.value, limit.value};
    SessionStakes stakes;
    if (!session_stakes(u, args[4], amounts, max_states, stakes)) return nullptr;

    SessionFigures f{};
    const bool ok = run_solve(max_states, [&](WorkBudget& budget) {
        SessionChain chain(amounts, std::move(stakes));
        Solver<SessionChain, WorkBudget> solver(chain, budget);
        f.expected_bets = solver.run();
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

PyObject* session_stake(PyObject* const* args) {
    Amount u;
    if (!read_base_unit(args[0], u) || !read_progression(args[1])) return nullptr;
    if (!PyLong_Check(args[2]) || PyBool_Check(args[2])) {
        PyErr_Format(PyExc_TypeError, "losses must be an int, not %.200s", Py_TYPE(args[2])->tp_name);
        return nullptr;
    }
    int overflow = 0;
    const long long losses = PyLong_AsLongLongAndOverflow(args[2], &overflow);
    if (losses == -1 && PyErr_Occurred()) return nullptr;
    if (overflow < 0 || (!overflow && losses < 0)) {
        PyErr_Format(PyExc_ValueError, "losses must be at least 0, got %R", args[2]);
        return nullptr;
    }
    if (overflow > 0 || losses > PyList_GET_SIZE(args[1]) + core::kDoublings) Py_RETURN_NONE;
    StakeWalk walk;
    if (!walk.start(u, args[1])) return nullptr;
    while (walk.counter() + 1 < losses) {
        if (!walk.next()) return nullptr;
    }
    return py::Ref::borrow(walk.stake()).release();
}

}  // namespace tg::odds
