// The live session's stake at each level of the progression, as it computes
// it: round(9 * base_unit, 2) at the base level, and after the k-th loss in a
// row round(9 * base_unit * prog_product, 2), prog_product being the product
// of the multipliers of levels 0 to k (core::multiplier_at). The products are
// Python ints, exact however large; the rest is the core's (session_rules.hpp).
#pragma once

#include "arguments.hpp"
#include "session_chain.hpp"

#include <cstdint>

namespace tg::odds {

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
