// What a walk of one group hands on once it is done: the states where the
// session stops, with their chance, and the chance that enters a higher group.
// Both solvers (solver.hpp, bounded_solver.hpp) gather these before telling
// the chain, since a walk may yet be redone or scaled.
#pragma once

namespace tg::core::detail {

struct Stop {
    double balance;
    int level;
    double mass;
};

struct Raise {
    double reference, mass;
};

}  // namespace tg::core::detail
