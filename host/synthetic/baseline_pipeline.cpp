// The frozen single-frame pipeline timed as the small-motion yardstick.
#include "synthetic/baseline_pipeline.hpp"

#include "tracking/deformed_input.hpp"
#include "tracking/grid.hpp"
#include "tracking/offsets.hpp"
#include "tracking/reference_stats.hpp"
#include "tracking/engine_output_capture.hpp"

#include <vantrel.h>

#include <chrono>

namespace vantrel_host {

// A fixed configuration that ignores the current defaults. Resetting roi means the grid covers the
// whole image.
TrackSettings baseline_settings(int threads) {
    TrackSettings s;
    s.subset_size = 21;
    s.shape = SubsetShape::square;
    s.step = 10;
    s.search_radius = 3;
    s.mode = InterpMode::bspline_table;
    s.prefilter = 0.8;
    s.threads = threads;
    s.min_corr = 0.6;
    s.max_iter = 20;
    s.tol = 1e-4;
    s.chunk_size = 16;
    s.roi.reset();
    return s;
}

double baseline_pipeline_seconds(const Image& reference, const Image& deformed, int threads) {
    const TrackSettings s = baseline_settings(threads);
    // The clock spans both pre-filters, the setup and the engine call, so the ratio compares whole
    // pipelines.
    const auto t0 = std::chrono::steady_clock::now();
    // Resolves a thread count of 0 to the number of workers actually used. The same count is
    // passed to the pre-filters and the engine.
    const int workers = effective_threads(s);
    const Image ref = prefiltered(reference, s.prefilter, workers);
    const std::vector<pixel_offset> subset = make_subset_offsets(s.subset_size, s.shape);
    const std::vector<pixel_offset> search = make_search_offsets(s.search_radius);
    const OffsetExtent se = offset_extent(subset), we = offset_extent(search);
    // The points whose subset and search window around zero stay inside the
    // image, deformed_margin px from its edges.
    std::vector<GridPoint> points;
    std::vector<double> coords;
    for (const GridPoint& p : make_grid(ref.rows, ref.cols, s.step, s.roi, nullptr)) {
        // x is compared with rows and y with cols. A point is kept only if its subset lies inside
        // the reference, and its subset moved by any search offset stays deformed_margin px inside
        // the deformed image's edges.
        const bool inside = p.x + se.min_dx >= 0 && p.x + se.max_dx < ref.rows && p.y + se.min_dy >= 0 &&
                            p.y + se.max_dy < ref.cols && p.x + we.min_dx + se.min_dx >= deformed_margin &&
                            p.x + we.max_dx + se.max_dx <= ref.rows - 1 - deformed_margin &&
                            p.y + we.min_dy + se.min_dy >= deformed_margin &&
                            p.y + we.max_dy + se.max_dy <= ref.cols - 1 - deformed_margin;
        if (!inside) continue;
        points.push_back(p);
        coords.push_back(p.x);
        coords.push_back(p.y);
    }
    std::vector<double> stats = compute_reference_stats(ref, points, subset);
    // Each point's seven-value state starts at zero, except its last value, which is set to 1.0.
    std::vector<double> state(points.size() * 7, 0.0);
    for (size_t i = 0; i < points.size(); ++i) state[7 * i + 6] = 1.0;
    // The deformed image gets the same smoothing as the reference, then is prepared for the chosen
    // interpolation mode.
    const DeformedInput input = prepare_deformed_input(prefiltered(deformed, s.prefilter, workers), s.mode, workers);

    problem_dims dims{ref.rows, ref.cols, static_cast<int32_t>(points.size()), static_cast<int32_t>(search.size()),
                      static_cast<int32_t>(subset.size())};
    correlation_settings cs{};
    cs.max_iterations = s.max_iter;
    cs.num_threads = workers;
    cs.chunk_size = s.chunk_size;
    cs.verbose = 0;
    cs.coef_stride = input.coef_stride;
    cs.interp_kind = input.interp_kind;
    cs.image_form = input.image_form;
    cs.tolerance = s.tol;
    cs.min_correlation = s.min_corr;
    // With no point left, the engine is not called, and the time of the setup alone is returned.
    if (!points.empty()) {
        // The capture object lives only across the engine call, with verbose already 0.
        EngineOutputCapture silence(true);
        vantrel(ref.pixels.data(), input.data.data(), coords.data(), search.data(), subset.data(), &dims,
                stats.data(), state.data(), &cs);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace vantrel_host
