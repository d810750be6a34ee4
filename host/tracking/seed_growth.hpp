// Reliability-guided growth over the points of a frame. A first wave of
// points (seeds, or the points a prior predicts) is tracked from the starts
// given; then, wave after wave, every point next to an accepted one starts
// from the displacement its best accepted neighbour (highest correlation)
// predicts with its full first-order shape, u_j + grad u_j (X - X_j), so the
// engine's small search only has to absorb what that prediction misses. A
// point is accepted when the engine tracked it, its correlation passed
// --min-corr and it ended within `jump_limit` of its start; a refused point
// may start again from another neighbour (at most max_tries starts).
#pragma once
#include "tracking/engine_batch.hpp"
#include "tracking/point_neighbours.hpp"
#include "tracking/point_status.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace vantrel_host {

struct GrowthRules {
    double jump_limit = 4.0;  // px
    int max_tries = 3;
    // A point whose matched subsets differ by more than this noise (grey
    // levels, see residual_noise) is refused: a wrong match leaves far more
    // than the image noise. Infinite until the frame's noise is known; the
    // growth then settles it as soon as it has accepted enough points.
    double noise_limit = std::numeric_limits<double>::infinity();
};

// Points whose matches give a noise estimate: at least this many accepted.
constexpr size_t least_for_noise = 20;

// The image noise a point's match implies: for a right match of n pixels
// with deviation norm norm_r, 1 - c = sigma sqrt(n / 2) / norm_r, so
// sigma = norm_r (1 - c) sqrt(2 / n).
double residual_noise(double norm_r, double c, double n);

struct GrowthState {
    std::vector<double> records;          // seven doubles per point; valid where accepted
    std::vector<PointStatus> status;      // valid where accepted, else why not (lost_no_start: never tried)
    std::vector<uint8_t> accepted;
    std::vector<uint8_t> eligible;        // points the growth may try at all
    std::vector<uint8_t> tries;
    std::vector<std::array<int32_t, 3>> tried_from;  // neighbours already started from (-1: a given start)
    int64_t engine_calls = 0;

    // Every point lost_no_start; the points with a status other than valid
    // in `fixed` keep it and are never tried.
    explicit GrowthState(const std::vector<PointStatus>& fixed);
    int64_t accepted_count() const;
    int64_t edge_count() const;  // points lost because their subset left the image
};

// The frame's noise limit from the accepted points among `among` (at least
// least_for_noise of them, most of them right): 4 times their median
// residual_noise, and at least 0.5 % of the typical subset's grey-level
// deviation. Sets rules.noise_limit and refuses the points above it; false
// (nothing changed) with too few accepted points.
bool settle_noise_limit(const EngineContext& ctx, const std::vector<int32_t>& among, GrowthRules& rules,
                        GrowthState& state);
// Refuses the accepted points among `among` whose match implies more noise
// than rules.noise_limit (status lost_correlation).
void apply_noise_limit(const EngineContext& ctx, const std::vector<int32_t>& among, const GrowthRules& rules,
                       GrowthState& state);

// Tracks points `which` from `starts` (two doubles each) as one wave.
void track_wave(const EngineContext& ctx, const GrowthRules& rules, const std::vector<int32_t>& which,
                const std::vector<double>& starts, int32_t from, GrowthState& state);

// Waves until no point next to an accepted one is left to try; while the
// noise limit is unknown, it is settled after the first wave that brings the
// accepted points to least_for_noise.
void grow(const EngineContext& ctx, const PointNeighbours& neighbours, GrowthRules& rules, GrowthState& state);

} // namespace vantrel_host
