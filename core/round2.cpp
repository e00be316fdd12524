#include "round2.hpp"

#include <locale.h>
#if defined(__APPLE__)
#include <xlocale.h>  // newlocale and uselocale
#endif

#include <cstdio>
#include <cstdlib>
#include <new>

namespace tg::num {

double detail::round2_rare(double x, double hi, double r, double t) {
    if (!(std::fabs(hi) < kTwo50)) {
        if (!std::isfinite(x) || std::fabs(x) >= kTwo52) return x;  // already an integer
        // What CPython's round does for such x: the correctly rounded decimal
        // with two digits (halves to even on the stored value), read back.
        // glibc's printf and strtod are both exact; in the C locale, made
        // this thread's for the two calls only, whatever locale the host set
        // writes and reads the same decimal point. (Not std::to_chars and
        // std::from_chars of a double: they need glibc 2.34's libstdc++.)
        char text[64];
#if defined(_WIN32)
        // Windows has no uselocale; its _l functions take the locale instead.
        static const _locale_t c_locale = _create_locale(LC_ALL, "C");
        if (!c_locale) throw std::bad_alloc();
        _snprintf_l(text, sizeof text, "%.2f", c_locale, x);
        return _strtod_l(text, nullptr, c_locale);
#else
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
        if (c_locale == locale_t{}) throw std::bad_alloc();
        const locale_t previous = uselocale(c_locale);
        std::snprintf(text, sizeof text, "%.2f", x);
        const double rounded = std::strtod(text, nullptr);
        uselocale(previous);
        return rounded;
#endif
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
