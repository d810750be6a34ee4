// Batches of points through the engine, grouped by subset and search area.
#include "tracking/engine_batch.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel_host {

// The start displacement is truncated toward zero onto a whole pixel. Example: rows = 100, xp =
// 50, ux = -3.7 gives bx = 47. With search min_dx = -5 and subset min_dx = -10, x0 = 32 >= 2
// passes, and x1 must not exceed 97.
bool window_inside(int32_t rows, int32_t cols, int32_t xp, int32_t yp, double ux, double uy,
                   const OffsetExtent& search, const OffsetExtent& subset, const AffineField* resampled_through) {
    // This test rejects NaN, infinities and huge values before the casts to long long, which would
    // not be defined for them.
    if (!(std::fabs(ux) < 1e9 && std::fabs(uy) < 1e9)) return false;
    const long long bx = static_cast<long long>(xp) + static_cast<long long>(std::trunc(ux));
    const long long by = static_cast<long long>(yp) + static_cast<long long>(std::trunc(uy));
    const long long lo = deformed_margin;
    const long long x0 = bx + search.min_dx + subset.min_dx, x1 = bx + search.max_dx + subset.max_dx;
    const long long y0 = by + search.min_dy + subset.min_dy, y1 = by + search.max_dy + subset.max_dy;
    // With cols = 200 and a margin of 2, the last column allowed is 197.
    if (!(x0 >= lo && x1 <= rows - 1 - lo && y0 >= lo && y1 <= cols - 1 - lo)) return false;
    // Without resampling, input coordinates are image coordinates, so the bounds above suffice.
    if (resampled_through == nullptr) return true;
    // The window's corners where the resampled input took them from.
    for (long long x : {x0, x1})
        for (long long y : {y0, y1}) {
            double u, v;
            resampled_through->displacement(static_cast<double>(x), static_cast<double>(y), u, v);
            const double sx = static_cast<double>(x) + u, sy = static_cast<double>(y) + v;
            if (!(sx >= lo && sx <= rows - 1 - lo && sy >= lo && sy <= cols - 1 - lo)) return false;
        }
    return true;
}

// The three form fields are copied from the deformed input so the engine reads the data as it was
// prepared. Verbose is always 0, and the thread count comes from effective_threads rather than
// straight from the settings.
correlation_settings engine_settings(const TrackSettings& settings, const DeformedInput& form) {
    correlation_settings s{};
    s.max_iterations = settings.max_iter;
    s.num_threads = effective_threads(settings);
    s.chunk_size = settings.chunk_size;
    s.verbose = 0;
    s.coef_stride = form.coef_stride;
    s.interp_kind = form.interp_kind;
    s.image_form = form.image_form;
    s.tolerance = settings.tol;
    s.min_correlation = settings.min_corr;
    return s;
}

void track_batch(const EngineContext& ctx, const std::vector<int32_t>& which, const std::vector<double>& starts,
                 std::vector<double>& records, std::vector<uint8_t>& off_image) {
    const size_t n = which.size();
    // Entries that are off the image, or that the engine rejects, keep the invalid marker;
    // off_image starts at 0 for every entry.
    records.assign(7 * n, invalid_marker);
    off_image.assign(n, 0);
    const int32_t rows = ctx.reference->rows(), cols = ctx.reference->cols();
    const OffsetExtent full_search = offset_extent(ctx.search);
    // A single zero offset means the engine only refines from the start.
    const std::vector<pixel_offset> no_search{{0, 0}};
    const OffsetExtent none = offset_extent(no_search);
    const size_t num_groups = ctx.subsets->groups.size();

    // Entries per (input block, group, search kind): 0 the full search, 1 none.
    const size_t kinds = 2 * num_groups;
    std::vector<std::vector<size_t>> calls(kinds * static_cast<size_t>(ctx.input->blocks()));
    for (size_t e = 0; e < n; ++e) {
        const int32_t i = which[e];
        const GridPoint p = (*ctx.points)[static_cast<size_t>(i)];
        const int32_t g = ctx.subsets->group_of[static_cast<size_t>(i)];
        const OffsetExtent& sub = ctx.subsets->groups[static_cast<size_t>(g)].extent;
        const double ux = starts[2 * e], uy = starts[2 * e + 1];
        size_t kind;
        // The full search is tried first; the no-search window is a fallback, and if that fails
        // too the entry is flagged off the image.
        if (window_inside(rows, cols, p.x, p.y, ux, uy, full_search, sub, ctx.resampled_through))
            kind = 2 * static_cast<size_t>(g);
        else if (window_inside(rows, cols, p.x, p.y, ux, uy, none, sub, ctx.resampled_through))
            kind = 2 * static_cast<size_t>(g) + 1;
        else {
            off_image[e] = 1;
            continue;
        }
        // Inside the image, so the start row is a small number.
        const int32_t block = ctx.input->block_of(static_cast<int64_t>(p.x) + static_cast<int64_t>(std::trunc(ux)));
        calls[static_cast<size_t>(block) * kinds + kind].push_back(e);
    }

    std::vector<double> coords, stats, result;
    // Slots are visited in increasing order, so blocks come in ascending order; each block is made
    // resident by require before data() is read.
    for (size_t c = 0; c < calls.size(); ++c) {
        const std::vector<size_t>& entries = calls[c];
        if (entries.empty()) continue;
        ctx.input->require(static_cast<int32_t>(c / kinds));
        // Because kinds is even, (c % kinds) / 2 recovers the group and c % 2 recovers the search
        // kind.
        const SubsetGroup& group = ctx.subsets->groups[(c % kinds) / 2];
        const std::vector<pixel_offset>& search = c % 2 == 0 ? ctx.search : no_search;
        const size_t m = entries.size();
        // The reference rows the call's subsets read.
        int64_t first_row = rows, end_row = 0;
        for (size_t e : entries) {
            const int32_t x = (*ctx.points)[static_cast<size_t>(which[e])].x;
            first_row = std::min<int64_t>(first_row, int64_t{x} + group.extent.min_dx);
            end_row = std::max<int64_t>(end_row, int64_t{x} + group.extent.max_dx + 1);
        }
        ctx.reference->require(first_row, end_row);
        coords.resize(2 * m);
        stats.resize(9 * m);
        result.assign(7 * m, 0.0);
        for (size_t k = 0; k < m; ++k) {
            const size_t e = entries[k];
            const size_t i = static_cast<size_t>(which[e]);
            coords[2 * k] = (*ctx.points)[i].x;
            coords[2 * k + 1] = (*ctx.points)[i].y;
            // Slots 0–6 are cleared for each point because the stats buffer is reused from the
            // previous call.
            std::fill(&stats[9 * k], &stats[9 * k] + 7, 0.0);
            stats[9 * k + 7] = (*ctx.stats)[2 * i];
            stats[9 * k + 8] = (*ctx.stats)[2 * i + 1];
            // Start: the displacement, no gradient, a correlation that
            // passes the engine's entry gate.
            result[7 * k] = starts[2 * e];
            result[7 * k + 1] = starts[2 * e + 1];
            // Slots 2–5 are already zero from the assign above.
            result[7 * k + 6] = 1.0;
        }
        problem_dims dims{rows, cols, static_cast<int32_t>(m), static_cast<int32_t>(search.size()),
                          static_cast<int32_t>(group.offsets.size())};
        // Capture is active only when engine_output is set. When it is not, the object does
        // nothing, and at the end of each iteration its destructor restores fd 1.
        EngineOutputCapture capture(ctx.engine_output != nullptr);
        vantrel(ctx.reference->view().pixels, ctx.input->data(), coords.data(), search.data(),
                group.offsets.data(), &dims, stats.data(), result.data(), &ctx.settings);
        if (ctx.engine_output != nullptr) {
            EngineOutput got = capture.finish();
            ctx.engine_output->text += got.text;
            ctx.engine_output->lines += got.lines;
        }
        // Results are written back by entry index, undoing the grouping, so records stays in the
        // order of `which`.
        for (size_t k = 0; k < m; ++k)
            for (int s = 0; s < 7; ++s) records[7 * entries[k] + s] = result[7 * k + s];
    }
}

} // namespace vantrel_host
