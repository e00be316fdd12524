// A small dense linear system, solved exactly as far as the arithmetic goes:
// Gaussian elimination with partial pivoting in long double.
#pragma once

#include <cstddef>
#include <vector>

namespace tg::core {

// Solves A x = b for the n x n matrix A (row-major, n * n entries) and
// overwrites b with x. False when A is singular.
bool solve_dense(std::size_t n, std::vector<long double>& a, std::vector<long double>& b);

}  // namespace tg::core
