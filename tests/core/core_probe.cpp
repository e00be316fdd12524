// A command-line probe of the Python-free core, for tests/core: one command
// a line on standard input, one answer a line on standard output; or one
// command as the program's arguments, answered once (ctest runs it so).
//
//   round2 X                                   -> round2(X)          (X and answer in %a)
//   simulator U U_IS_INT IB GOAL ML            -> win spins states
//   session U U_IS_INT IB GOAL ML LIMIT M,M,.. [PEAK BALANCE COUNTER]
//                                              -> won lost table_limit tied bets balance states
//      (from the beginning, or from the state given)
//
// The session's stake table is made here in doubles, exact for the small
// progressions the tests give; the module makes it from Python ints.
#include "numbers.hpp"
#include "session_chain.hpp"
#include "session_rules.hpp"
#include "simulator_chain.hpp"
#include "solver.hpp"

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tg;

struct CountingBudget {
    std::uint64_t states = 0;
    std::uint64_t max_states = 20'000'000;
    void count_state() {
        if (++states > max_states) throw core::TooManyStates{states};
    }
    void uncount(std::uint64_t n) { states -= n; }
};

core::SessionStakes stakes_in_doubles(num::Num u, const std::vector<double>& progression,
                                      const core::SessionAmounts& a) {
    core::SessionStakes out;
    const double beyond_reach = std::fabs(a.initial_balance + a.goal) + std::fabs(a.initial_balance - a.max_loss) + 1;
    const auto length = static_cast<long long>(progression.size());
    double product = 1;
    for (long long counter = -1;; ++counter) {
        if (counter >= 0) {
            const long long at = core::multiplier_at(counter, length);
            if (at == core::kNoMultiplier) {
                out.runs_out = "past the progression";
                return out;
            }
            product *= at == core::kDoubling ? 2.0 : progression[static_cast<std::size_t>(at)];
        }
        const double nine_u = 9.0 * u.v;
        const double stake = u.is_int ? nine_u * product : num::round2(nine_u * product);
        out.stake.push_back(stake);
        out.per_street.push_back(core::stake_per_street(stake));
        out.payout.push_back(core::win_payout(stake));
        if (stake > beyond_reach || out.per_street.back() > a.max_street_stake) return out;
    }
}

void answer(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "round2") {
        std::string x;
        in >> x;
        std::printf("%a\n", num::round2(std::strtod(x.c_str(), nullptr)));
        return;
    }
    double u, ib, goal, ml;
    int u_is_int;
    in >> u >> u_is_int >> ib >> goal >> ml;
    CountingBudget budget;
    try {
        if (command == "simulator") {
            core::SimulatorChain chain(core::SimulatorAmounts{u, u_is_int != 0, ib, goal, ml});
            core::Solver<core::SimulatorChain, CountingBudget> solver(chain, budget);
            const double spins = solver.run();
            std::printf("%.17g %.17g %llu\n", chain.win(), spins, static_cast<unsigned long long>(budget.states));
        } else if (command == "session") {
            double limit;
            std::string list;
            in >> limit >> list;
            std::vector<double> progression;
            std::istringstream items(list);
            for (std::string m; std::getline(items, m, ',');) progression.push_back(std::stod(m));
            const core::SessionAmounts amounts{ib, goal, ml, limit};
            std::optional<core::StartState> start;
            double peak, balance;
            int counter;
            if (in >> peak >> balance >> counter) start = core::StartState{peak, balance, counter};
            core::SessionChain chain(amounts, stakes_in_doubles({u, u_is_int != 0}, progression, amounts), start);
            core::Solver<core::SessionChain, CountingBudget> solver(chain, budget);
            const double bets = solver.run();
            std::printf("%.17g %.17g %.17g %.17g %.17g %.17g %llu\n", chain.result[0], chain.result[1],
                        chain.result[2], chain.result[3], bets, chain.balance_sum,
                        static_cast<unsigned long long>(budget.states));
        } else {
            std::printf("unknown command\n");
        }
    } catch (const core::SolveError& e) {
        std::printf("SolveError %s\n", e.what());
    } catch (const core::TooManyStates& e) {
        std::printf("TooManyStates %llu\n", e.reached);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::string line = argv[1];
        for (int i = 2; i < argc; ++i) line += std::string(" ") + argv[i];
        answer(line);
        return 0;
    }
    for (std::string line; std::getline(std::cin, line);) {
        answer(line);
        std::fflush(stdout);
    }
}
