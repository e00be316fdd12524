/*
 * Reduces a to upper triangular form in place, applying each row step to b as well, then solves
 * from the last row up.
 */
#include "linear_system.hpp"

#include <cmath>
#include <utility>

namespace tg::core {

bool solve_dense(std::size_t n, std::vector<long double>& a, std::vector<long double>& b) {
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r) {
            if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) pivot = r;
        }
        // Only an exact zero counts as singular; by then a and b may already be partly reduced.
        if (a[pivot * n + col] == 0) return false;
        if (pivot != col) {
            // Columns left of col are eliminated and not read again, so the swap skips them.
            for (std::size_t c = col; c < n; ++c) std::swap(a[pivot * n + c], a[col * n + c]);
            std::swap(b[pivot], b[col]);
        }
        const long double d = a[col * n + col];
        for (std::size_t r = col + 1; r < n; ++r) {
            const long double f = a[r * n + col] / d;
            if (f == 0) continue;
            for (std::size_t c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
            b[r] -= f * b[col];
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        long double s = b[i];
        // b[c] past i already holds solved unknowns.
        for (std::size_t c = i + 1; c < n; ++c) s -= a[i * n + c] * b[c];
        b[i] = s / a[i * n + i];
    }
    return true;
}

}  // namespace tg::core
