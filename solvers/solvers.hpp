// Small dense solvers shared by the exports and the refinement.
#pragma once

namespace dic::solvers {

// Gaussian elimination with partial pivoting on a 6x6 row-major system,
// in place: rhs and matrix come back reduced, solution receives x.
void solve_six(double *rhs, double *matrix, double *solution);

} // namespace dic::solvers
