// Interpolating cubic B-spline of an image, as a per-cell coefficient table
// that the engine's bicubic table mode evaluates (16 doubles per pixel,
// element i + 4j multiplies s^i t^j, s the fraction along x (rows), t along
// y (cols), zero entries within two pixels of every edge).
//
// The spline passes through every pixel value and is C2 across cells. Its
// B-spline coefficients come from the separable recursive prefilter
// (pole z = sqrt(3) - 2, gain 6) run along x and then along y. Boundaries:
// each line is mirrored about its first and last sample (whole-sample
// symmetry, ... s2 s1 | s0 s1 s2 ... s(N-1) | s(N-2) ...), the usual choice
// for this filter; the causal start sums the mirrored line exactly for short
// lines and to below double rounding for lines longer than 40 samples.
// Cells outside the border band only read coefficients inside the image, so
// no further extension is needed.
#pragma once
#include <cstdint>
#include <vector>

namespace vantrel_host {

// B-spline coefficients c of `image` (rows x cols, row-major): the image is
// sum over k, l of c(k, l) * B3(x - k) * B3(y - l) at every pixel (x, y).
// Lines of one sample are copied unchanged. Parallel and vectorised like the
// table, with the same bits whatever the thread count.
std::vector<double> bspline_coefficients(const double* image, int32_t rows, int32_t cols);

// Writes 16 * rows * cols doubles into `table`: the power-basis coefficients
// of the B-spline on the cell whose origin is each pixel, zeros in the
// two-pixel border band. Element 0 of an entry is the pixel value (to
// rounding), which is what the engine's integer search reads.
// Runs in parallel (columns in blocks, then bands of rows) with the OpenMP
// thread count in effect, vectorised across independent lines and cells;
// the result does not depend on that count or the vector width. The table
// is its own scratch (`image` must not overlap it), and a table larger than
// 64 MB is written past the caches.
void bspline_coefficient_table(double* table, const double* image, int32_t rows, int32_t cols);

} // namespace vantrel_host
