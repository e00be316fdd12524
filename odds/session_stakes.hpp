// The live session's stake at each level of the progression, as it computes
// it: round(9 * base_unit, 2) at the base level, and after the k-th loss in a
// row round(9 * base_unit * prog_product, 2), prog_product being the product
// of the multipliers of levels 0 to k (core::multiplier_at). The stakes are
// made once, here, as Python numbers (exact however large): session_stake
// hands one out, session_stakes turns them into the core's table of doubles.
#pragma once

#include "arguments.hpp"
#include "session_chain.hpp"

#include <cstdint>

namespace tg::odds {

// The stakes in order, from the base stake (counter -1) on.
class StakeWalk {
public:
    // At the base stake. False with the error set.
    bool start(const Amount& base_unit, PyObject* progression);
    // One more loss in a row; false with the error set. Past the progression
    // and its doublings there is no stake: ended() then.
    bool next();
    bool ended() const { return !stake_; }
    long long counter() const { return counter_; }
    // The stake (borrowed): an int for an int base unit, else a float.
    PyObject* stake() const { return stake_.get(); }

private:
    bool make_stake();

    PyObject* progression_ = nullptr;  // borrowed: the caller's argument
    long long length_ = 0;
    long long counter_ = -1;
    py::Ref nine_u_, product_, two_, stake_;
};

// The stake as a double and its stake per street, as the session compares
// them: a float as it is, an int exactly while below 2**53; an int beyond
// that is past every balance's reach (HUGE_VAL when a double cannot hold it)
// and its stake per street is the int's own true division. False with the
// error set when that division fails (OverflowError for an int too large).
bool stake_figures(PyObject* stake, double& value, double& per_street);

// Fills `out` up to the first level at which every session stops (its stake
// is beyond any balance's reach of the loss floor, or above the table's limit
// per street), or up to where the live session fails, or up to the level
// past which a session has more than max_states states: a state at counter
// c comes with states at every counter from -1 to c, so no solve within the
// cap steps a state past counter max_states - 2 or looks at a stake past
// counter max_states - 1. So the table costs no more than the states the cap
// allows, however long the progression. False with the error set when a
// stake it needs is too large to work with.
bool session_stakes(const Amount& base_unit, PyObject* progression, const core::SessionAmounts& a,
                    std::uint64_t max_states, core::SessionStakes& out);

}  // namespace tg::odds
