#include "round2.hpp"

#include <charconv>
#include <system_error>

namespace tg::num {

double detail::round2_rare(double x, double hi, double r, double t) {
    if (!(std::fabs(hi) < kTwo50)) {
        if (!std::isfinite(x) || std::fabs(x) >= kTwo52) return x;  // already an integer
        // What CPython's round does for such x: the correctly rounded decimal
        // with two digits (halves to even on the stored value), read back.
        // to_chars and from_chars are both exact, and know no locale.
        char text[64];
        const auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed, 2);
        if (written.ec != std::errc{}) return x;
        double rounded = x;
        std::from_chars(text, written.ptr, rounded);
        return rounded;
    }
    // x * 100 = hi + lo exactly.
    const double lo = std::fma(x, 100.0, -hi);
    if (t == 0.5 && lo > 0) {
        r += 1.0;
    } else if (t == -0.5 && lo < 0) {
        r -= 1.0;
    }
    return std::copysign(r, x) / 100.0;
}

}  // namespace tg::num
