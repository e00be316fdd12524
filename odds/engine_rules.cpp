// Stand-in until the engine's one stake rule is reachable from here: the
// same steps as find_bet_amount in "Agressive" mode, on doubles.
#include "engine_rules.hpp"

#include "pynum.hpp"

#include <bit>
#include <cmath>

namespace tg::odds {

double round2(double x) { return tg::num::round2(x); }

namespace {

constexpr double kTwo53 = 9007199254740992.0;

// An int product must stay where a double holds it exactly.
bool fits(double v, bool is_int) { return !is_int || std::fabs(v) < kTwo53; }

}  // namespace

bool simulator_stake(double u, bool is_int, std::int64_t Level, double& stake) {
    if (Level == 1) {
        const double t = 9.0 * u;
        if (!fits(t, is_int)) return false;
        stake = is_int ? t : round2(t);
        return true;
    }
    const std::int64_t k = Level - 2;
    if (k < 0 || k > (is_int ? 52 : 1023)) return false;
    double t = 27.0 * u;
    if (!fits(t, is_int)) return false;
    t *= std::bit_cast<double>(static_cast<std::uint64_t>(1023 + k) << 52);  // 2.0 ** k
    if (!fits(t, is_int)) return false;
    stake = is_int ? t : round2(t);
    return true;
}

}  // namespace tg::odds
