// vantrel with the build, the power path and the search chosen by the
// caller. The export passes the best build of this CPU and allows the fast
// powers and the bounded search; the tests force each build, plain pow and
// the search that scores every candidate, to see that all give the same bits.
#pragma once

#include "vantrel.h"
#include "../interpolation/isa.hpp"

#include <cstdint>

namespace dic::engine {

// The search gathers a window of the deformed image per point when the
// window holds at most this many pixels, else it reads the image directly.
constexpr int64_t kMaxWindow = int64_t(1) << 18;

void vantrel_with(const double *reference_image, const double *deformed_image,
                  const double *point_coords, const pixel_offset *search_offsets,
                  const pixel_offset *subset_offsets, const problem_dims *dims,
                  const double *reference_stats, double *point_result,
                  const correlation_settings *settings, Isa isa, bool fast_powers,
                  int64_t max_window = kMaxWindow, bool bounded_search = true);

} // namespace dic::engine
