// The Monte Carlo estimate's size: Tollgrave_Percentage plays this many
// sessions and gives the share that reached the goal. The host's intervals
// and the odds module's RUNS_PER_ESTIMATE come from the same number.
#pragma once

namespace tg::core {

inline constexpr long kRunsPerEstimate = 10000;

}  // namespace tg::core
