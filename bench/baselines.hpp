// Plain scalar yardsticks for the benchmarks: each does the engine's work the
// simple way (no vectors, no cached samples, pow wherever the formulas have a
// power). They give the same numbers as the library, which the benchmarks
// check, so the comparison is between equal work.
#pragma once

#include "workload.hpp"

#include <cstdint>

namespace bench {

// The integer search of point i, three passes per candidate, every deformed
// sample read from the image with its stride in every pass. Returns the best
// correlation and leaves the best displacement in (u, v).
double plain_search(const Workload &w, Mode mode, int32_t i, int32_t gu, int32_t gv, int32_t &u,
                    int32_t &v);

// One refinement iteration of point i at parameters P, bicubic table mode:
// sampling with pow for the second and third powers, statistics,
// accumulation into the 6 + 36 arrays, the solve. Returns the correlation
// and leaves the update in `update`.
double plain_refine_iteration(const Workload &w, int32_t i, const double P[6], double update[6]);

// vantrel done literally for the bicubic table mode with one thread: every
// power through pow (also the zeroth and first), every search sample read
// from the table in each of the three passes.
void literal_vantrel(const Workload &w, const correlation_settings &s, double *point_result);

// The coefficient table the plain way: per pixel, the corner vector and the
// 16 x 16 product row by row.
void plain_frame_cubic(double *table, const double *image, int32_t rows, int32_t cols);

// The four powers of one refinement sample: squares and cubes of two fractions.
double four_pows(double fx, double fy);

} // namespace bench
