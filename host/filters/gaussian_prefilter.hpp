// Gaussian pre-filter of an image: a separable convolution with a sampled
// Gaussian of standard deviation sigma (pixels), truncated at ceil(4 sigma)
// and normalised to sum 1. Boundaries reflect about the image edge
// (half-sample symmetry, ... s1 s0 | s0 s1 ... s(N-1) | s(N-1) s(N-2) ...),
// which keeps a constant image constant and the image's sum unchanged.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace vantrel_host {

// The normalised kernel, weights for offsets -R..R (R = ceil(4 sigma), at
// least 1). Empty for sigma <= 0.
std::vector<double> gaussian_kernel(double sigma);

// Smoothed copy of `image` (rows x cols, row-major). sigma <= 0 returns the
// image unchanged. Parallel over bands of rows, vectorised across
// neighbouring outputs (each output's sum keeps the order of its taps); the
// result does not depend on the thread count or the vector width.
std::vector<double> gaussian_prefilter(const double* image, int32_t rows, int32_t cols,
                                       double sigma);

// The same bits written over the image: no second image in memory.
void gaussian_prefilter_in_place(double* image, int32_t rows, int32_t cols, double sigma);

// Writes image row s (cols doubles) into its second argument.
using ImageRowReader = std::function<void(int32_t, double*)>;

// Rows x0 .. x1 - 1 of gaussian_prefilter's result, with its bits, into out
// (row x0 first), from an image read a row at a time: each output row reads
// the image rows within the kernel's radius of it (reflected at the edges),
// so a band of rows needs only its own rows and that margin.
void gaussian_prefilter_rows(const ImageRowReader& read_row, int32_t rows, int32_t cols, double sigma,
                             int32_t x0, int32_t x1, double* out);

} // namespace vantrel_host
