// The core's solver on its own, no interpreter in the process: built and run
// by bench/core.py. Best of five solves of each set, in milliseconds.
#include "session_chain.hpp"
#include "session_rules.hpp"
#include "simulator_chain.hpp"
#include "solver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using namespace tg;

// Passed to the solver as its second template argument. It keeps a running net count and sets no
// limit, so it never cuts a solve short.
struct Budget {
    std::uint64_t states = 0;
    void count_state() { ++states; }
    void uncount(std::uint64_t n) { states -= n; }
};

// The stakes of progression 2,3 then doubling, in doubles (exact for these sets).
core::SessionStakes stakes(double u, bool is_int, const core::SessionAmounts& a) {
    const std::vector<double> progression{2, 3};
    core::SessionStakes out;
    // For balance 100, goal 10 and loss limit 50 this is 110 + 50 + 1 = 161. With u = 1 the stakes
    // run 9, 18, 54, 108, 216, and 216 ends the list unless the street cap ends it sooner.
    const double reach = std::fabs(a.initial_balance + a.goal) + std::fabs(a.initial_balance - a.max_loss) + 1;
    double product = 1;
    // Counter -1 stands for the base stake, before any multiplier applies, so entry i of each
    // vector belongs to counter i - 1.
    for (long long counter = -1;; ++counter) {
        if (counter >= 0) {
            const long long at = core::multiplier_at(counter, 2);
            if (at == core::kNoMultiplier) break;
            product *= at == core::kDoubling ? 2.0 : progression[static_cast<std::size_t>(at)];
        }
        // Rounding touches the stored stake but not the product, so cent errors do not build up
        // from one step to the next.
        const double stake = is_int ? 9.0 * u * product : num::round2(9.0 * u * product);
        out.stake.push_back(stake);
        out.per_street.push_back(core::stake_per_street(stake));
        out.payout.push_back(core::win_payout(stake));
        // Tested after the pushes: the first stake past either limit is still in the lists, as
        // their last entry.
        if (stake > reach || out.per_street.back() > a.max_street_stake) break;
    }
    return out;
}

template <class Solve>
void time_best(const char* what, double u, double ib, double goal, double ml, Solve&& solve) {
    double best = 1e300;
    std::uint64_t states = 0;
    double answer = 0;
    for (int i = 0; i < 5; ++i) {
        const auto began = std::chrono::steady_clock::now();
        // A fresh count for each run, so the printed states are those of one solve, not the sum of
        // five.
        Budget budget;
        // The timed span covers all of the callable: building the chain and solver, the solve, and
        // their destruction.
        answer = solve(budget);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
        best = std::min(best, took.count());
        states = budget.states;
    }
    std::printf("%10s (%g, %g, %g, %g) %12llu states %10.3f ms  %.6f\n", what, u, ib, goal, ml,
                static_cast<unsigned long long>(states), best, answer);
}

}  // namespace

int main() {
    struct Set {
        double u;
        bool is_int;
        double ib, goal, ml;
    };
    const Set sets[] = {{1, true, 100, 10, 50},    {0.5, false, 200, 20, 100}, {2, true, 1000, 100, 500},
                        {0.2, false, 1000, 500, 500}, {0.05, false, 1000, 500, 500}};
    for (const Set& s : sets) {
        time_best("simulator", s.u, s.ib, s.goal, s.ml, [&](Budget& budget) {
            core::SimulatorChain chain(core::SimulatorAmounts{s.u, s.is_int, s.ib, s.goal, s.ml});
            core::Solver<core::SimulatorChain, Budget> solver(chain, budget);
            // The result is read from the chain, so the run must come first.
            solver.run();
            return chain.win();
        });
    }
    for (const Set& s : sets) {
        if (s.u < 0.1) continue;  // a session's states are held a group at a time: the large set suffices
        time_best("session", s.u, s.ib, s.goal, s.ml, [&](Budget& budget) {
            const core::SessionAmounts a{s.ib, s.goal, s.ml, 1000};
            // The stakes and the chain take the same amounts, so both work to the same limits.
            core::SessionChain chain(a, stakes(s.u, s.is_int, a));
            core::Solver<core::SessionChain, Budget> solver(chain, budget);
            solver.run();
            return chain.result[0];
        });
    }
}
