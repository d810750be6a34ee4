// Six-by-six solver: elimination with partial pivoting, then back
// substitution. Every operation is rounded on its own, in a fixed order, so
// inv36 and inv6x6 (one implementation) agree bit for bit.
#include "solvers.hpp"
#include "vantrel.h"

#include <cmath>
#include <cstdint>

namespace dic::solvers {
namespace {

constexpr int kSize = 6;

// Exchange two whole rows (including already eliminated columns) and the
// matching right-hand side entries.
void swap_rows(double *matrix, double *rhs, int32_t k, int32_t p, int32_t n) {
    if (k == p) return;
    for (int32_t j = 0; j < n; ++j) {
        const double tmp = matrix[k * n + j];
        matrix[k * n + j] = matrix[p * n + j];
        matrix[p * n + j] = tmp;
    }
    const double tmp = rhs[k];
    rhs[k] = rhs[p];
    rhs[p] = tmp;
}

// Row with the largest magnitude in column k at or below the diagonal. Only
// a strictly greater magnitude replaces the running choice, so ties go to the
// lowest row and a NaN never wins (nor loses its place on the diagonal).
int32_t pivot_row(const double *matrix, int32_t k) {
    int32_t best = k;
    double best_mag = std::fabs(matrix[k * kSize + k]);
    for (int32_t i = k + 1; i < kSize; ++i) {
        const double mag = std::fabs(matrix[i * kSize + k]);
        if (mag > best_mag) {
            best = i;
            best_mag = mag;
        }
    }
    return best;
}

} // namespace

void solve_six(double *rhs, double *matrix, double *solution) {
    double(*m)[kSize] = reinterpret_cast<double(*)[kSize]>(matrix);
    for (int32_t k = 0; k < kSize; ++k) {
        swap_rows(matrix, rhs, k, pivot_row(matrix, k), kSize);
        for (int32_t i = k + 1; i < kSize; ++i) {
            const double f = m[i][k] / m[k][k];
            for (int32_t j = k + 1; j < kSize; ++j) m[i][j] = m[i][j] - f * m[k][j];
            m[i][k] = 0.0;
            rhs[i] = rhs[i] - f * rhs[k];
        }
    }
    for (int32_t i = kSize - 1; i >= 0; --i) {
        double s = rhs[i];
        for (int32_t j = kSize - 1; j > i; --j) s = s - m[i][j] * solution[j];
        solution[i] = s / m[i][i];
    }
}

} // namespace dic::solvers

extern "C" void inv36(double *rhs, double *matrix, double *solution) {
    dic::solvers::solve_six(rhs, matrix, solution);
}

extern "C" void inv6x6(double *rhs, double *matrix, double *solution) {
    dic::solvers::solve_six(rhs, matrix, solution);
}
