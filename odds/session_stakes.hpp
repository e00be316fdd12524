// The live session's stake at each level of the progression, as it computes
// it: round(9 * base_unit, 2) at the base level, and after the k-th loss in a
// row round(9 * base_unit * prog_product, 2), prog_product being the product
// of the multipliers of levels 0 to k, the progression followed by 1000 twos.
#pragma once

#include "arguments.hpp"
#include "session_chain.hpp"

namespace tg::odds {

// Fills `out` up to the first level at which every session stops (its stake
// is beyond any balance's reach of the loss floor, or above the table's limit
// per street), or up to where the live session fails. False with ValueError
// set when a stake it needs is too large to work with.
bool session_stakes(const Amount& base_unit, const std::vector<py::Ref>& progression,
                    const SessionAmounts& a, SessionStakes& out);

}  // namespace tg::odds
