// The vantrel entry: run driver and per-point flow.
#include "call.hpp"
#include "diagnostics.hpp"
#include "kernels.hpp"
#include "run.hpp"
#include "scratch.hpp"
#include "vantrel.h"
#include "../interpolation/kernels.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

namespace dic::engine {
namespace {

constexpr double kInvalid = -1e12;
constexpr double kMinNorm = 1e-5;

void write_invalid(double *record) {
    for (int k = 0; k < 7; ++k) record[k] = kInvalid;
}

// Extents start from element 0 whatever the count (the caller keeps one entry
// even in an empty list).
OffsetExtents extents_of(const pixel_offset *list, int32_t count) {
    OffsetExtents e{list[0].dx, list[0].dx, list[0].dy, list[0].dy};
    for (int32_t k = 1; k < count; ++k) {
        e.min_dx = std::min(e.min_dx, list[k].dx);
        e.max_dx = std::max(e.max_dx, list[k].dx);
        e.min_dy = std::min(e.min_dy, list[k].dy);
        e.max_dy = std::max(e.max_dy, list[k].dy);
    }
    return e;
}

// Truncation toward zero into int32; false when the value does not fit (or
// is not a number).
bool truncate_to_int32(double v, int32_t &out) {
    if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
    out = static_cast<int32_t>(v);
    return true;
}

bool fits_int32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// Every deformed pixel the search reads must keep two pixels from the edges.
// Each side is summed in double from the integers, so nothing can overflow.
bool window_fits(const Call &call, int32_t bx, int32_t by) {
    const double x = bx, y = by;
    return (x + call.search.min_dx) + call.subset.min_dx - 2.0 >= 0.0 &&
           (x + call.search.max_dx) + call.subset.max_dx + 2.0 <= call.rows &&
           (y + call.search.min_dy) + call.subset.min_dy - 2.0 >= 0.0 &&
           (y + call.search.max_dy) + call.subset.max_dy + 2.0 <= call.cols;
}

// The reference subset must lie inside reference_image.
bool reference_subset_fits(const Call &call, int32_t xp, int32_t yp) {
    const int64_t x = xp, y = yp;
    return x + call.subset.min_dx >= 0 && x + call.subset.max_dx < call.rows &&
           y + call.subset.min_dy >= 0 && y + call.subset.max_dy < call.cols;
}

bool all_finite(const double *p) {
    for (int k = 0; k < 6; ++k)
        if (!std::isfinite(p[k])) return false;
    return true;
}

void write_all_invalid(const Call &call) {
    for (int32_t i = 0; i < call.num_points; ++i) write_invalid(call.point_result + 7 * static_cast<int64_t>(i));
}

// The lane groups of the bounded search: the candidates' window indices in
// increasing order, each group starting at the first index its predecessor
// does not reach; every candidate gets the lane holding its index. (Lanes
// read at most kGroupLanes - 1 past a candidate's index, within the
// window's padding.)
void lane_groups(SearchLayout &layout, int32_t count, Scratch &scratch) {
    int64_t *group_index = scratch.group_index();
    int32_t *lane = scratch.candidate_lane();
    std::copy(layout.candidate_index, layout.candidate_index + count, group_index);
    std::sort(group_index, group_index + count);
    int32_t groups = 0;
    for (int32_t k = 0; k < count; ++k)
        if (groups == 0 || group_index[k] >= group_index[groups - 1] + kGroupLanes) group_index[groups++] = group_index[k];
    for (int32_t k = 0; k < count; ++k) {
        const int64_t index = layout.candidate_index[k];
        const auto g = static_cast<int32_t>(std::upper_bound(group_index, group_index + groups, index) - group_index - 1);
        lane[k] = kGroupLanes * g + static_cast<int32_t>(index - group_index[g]);
    }
    // Column sums for every window index a lane may reach: up to the last
    // candidate's, plus seven lanes, plus the subset's width.
    const int64_t box_span =
        layout.box_rows > 0 ? (layout.window_rows - layout.box_rows + 1) * layout.window_cols + kGroupLanes : 0;
    if (!scratch.allocate_bounds(groups, box_span)) return;
    layout.groups = groups;
    layout.group_index = group_index;
    layout.candidate_lane = lane;
    layout.box_span = box_span;
}

// True when the subset holds every offset of its bounding box exactly once.
bool full_rectangle(const Call &call) {
    const int64_t rows = int64_t(call.subset.max_dx) - call.subset.min_dx + 1;
    const int64_t cols = int64_t(call.subset.max_dy) - call.subset.min_dy + 1;
    if (call.n <= 0 || rows * cols != call.n) return false;
    // (no exception may leave the export: without memory the search sums pixel by pixel)
    const std::unique_ptr<char[]> seen(new (std::nothrow) char[static_cast<std::size_t>(call.n)]());
    if (!seen) return false;
    for (int32_t j = 0; j < call.n; ++j) {
        // Within the box (the extents say so), so no difference overflows.
        char &s = seen[static_cast<std::size_t>((call.subset_offsets[j].dx - call.subset.min_dx) * cols +
                                                (call.subset_offsets[j].dy - call.subset.min_dy))];
        if (s) return false;
        s = 1;
    }
    return true;
}

// The search reads a window of the deformed image around each point: the
// bounding box of subset plus search offsets, gathered once per point. A
// box larger than max_window (sparse offset lists far apart) is not
// gathered; the search then reads the image through per-point indices.
SearchLayout search_layout(const Call &call, Scratch &scratch, int64_t max_window) {
    SearchLayout layout{};
    int64_t *subset_index = scratch.subset_index(), *candidate_index = scratch.candidate_index();
    layout.subset_index = subset_index;
    layout.candidate_index = candidate_index;
    const int32_t count = call.num_search_offsets;
    if (count <= 0 || call.n <= 0) return layout;
    const int64_t x_lo = int64_t(call.subset.min_dx) + call.search.min_dx;
    const int64_t y_lo = int64_t(call.subset.min_dy) + call.search.min_dy;
    const int64_t rows = int64_t(call.subset.max_dx) + call.search.max_dx - x_lo + 1;
    const int64_t cols = int64_t(call.subset.max_dy) + call.search.max_dy - y_lo + 1;
    layout.windowed = rows <= max_window / cols && scratch.allocate_window(rows * cols);
    const pixel_offset *sub = call.subset_offsets, *sea = call.search_offsets;
    if (layout.windowed) {
        layout.window_rows = rows;
        layout.window_cols = cols;
        layout.x_lo = static_cast<int32_t>(x_lo);
        layout.y_lo = static_cast<int32_t>(y_lo);
        for (int32_t j = 0; j < call.n; ++j)
            subset_index[j] = (int64_t(sub[j].dx) - call.subset.min_dx) * cols + (int64_t(sub[j].dy) - call.subset.min_dy);
        for (int32_t k = 0; k < count; ++k)
            candidate_index[k] = (int64_t(sea[k].dx) - call.search.min_dx) * cols + (int64_t(sea[k].dy) - call.search.min_dy);
    } else {
        for (int32_t k = 0; k < count; ++k)
            candidate_index[k] = (int64_t(sea[k].dx) * call.cols + sea[k].dy) * call.coef_stride;
    }
    // Lanes past the last candidate score it again; their results are unused.
    for (int32_t k = count; k < count + Scratch::kPad; ++k) candidate_index[k] = candidate_index[count - 1];
    if (layout.windowed && call.bounded_search) {
        if (full_rectangle(call)) {
            layout.box_rows = call.subset.max_dx - call.subset.min_dx + 1;
            layout.box_cols = call.subset.max_dy - call.subset.min_dy + 1;
        }
        lane_groups(layout, count, scratch);
    }
    return layout;
}

void print_point_line(const Call &call) {
    const double *c = call.point_coords;
    const double next_x = call.num_points > 1 ? c[2] : 0.0;
    std::printf(lines::kPoint, 0, c[0], c[1], next_x, call.point_result[6],
                call.reference_stats[7]);
}

void process_point(const Call &call, const EngineKernels &kernels, const Scratch &scratch, int32_t i) {
    PointContext pc{};
    pc.i = i;
    pc.t = omp_get_thread_num();
    pc.trace = call.verbose != 0 && pc.t == 0 && i == 0;
    double *record = call.point_result + 7 * static_cast<int64_t>(i);
    const double *stats = call.reference_stats + 9 * static_cast<int64_t>(i);

    if (pc.trace) print_point_line(call);
    // Thresholds reject only when greater than the value: a NaN passes.
    if (call.min_correlation > record[6]) return write_invalid(record);
    if (kMinNorm > stats[7]) return write_invalid(record);

    double *params = scratch.params(pc.t);
    for (int k = 0; k < 6; ++k) params[k] = 0.0;

    int32_t gu = 0, gv = 0;
    const double *coords = call.point_coords + 2 * static_cast<int64_t>(i);
    if (!truncate_to_int32(coords[0], pc.xp) || !truncate_to_int32(coords[1], pc.yp) ||
        !truncate_to_int32(record[0], gu) || !truncate_to_int32(record[1], gv))
        return write_invalid(record);
    const int64_t bx = static_cast<int64_t>(pc.xp) + gu, by = static_cast<int64_t>(pc.yp) + gv;
    if (!fits_int32(bx) || !fits_int32(by)) return write_invalid(record);
    if (!window_fits(call, static_cast<int32_t>(bx), static_cast<int32_t>(by)))
        return write_invalid(record);
    if (!reference_subset_fits(call, pc.xp, pc.yp)) return write_invalid(record);

    if (pc.trace) std::printf(lines::kStart, gu, gv, record[6]);
    kernels.search(call, pc, scratch, gu, gv, stats[7], stats[8]);
    const double c = kernels.refine(call, pc, scratch);

    // A record whose parameters are not all finite would carry a correlation
    // from an earlier iteration's samples: it is not a result.
    if (call.min_correlation > c || !all_finite(params)) return write_invalid(record);
    for (int k = 0; k < 6; ++k) record[k] = params[k];
    record[6] = c;
}

} // namespace

void vantrel_with(const double *reference_image, const double *deformed_image,
                  const double *point_coords, const pixel_offset *search_offsets,
                  const pixel_offset *subset_offsets, const problem_dims *dims,
                  const double *reference_stats, double *point_result,
                  const correlation_settings *settings, Isa isa, bool fast_powers,
                  int64_t max_window, bool bounded_search) {
    // OpenMP must never see a non-positive thread count or chunk.
    const int32_t num_threads = std::max<int32_t>(1, settings->num_threads);
    // Read by the schedule clause, which the static analysers do not see.
    // cppcheck-suppress unreadVariable
    const int32_t chunk = std::max<int32_t>(1, settings->chunk_size); // NOLINT(clang-analyzer-deadcode.DeadStores)
    omp_set_num_threads(num_threads);

    Call call{};
    call.reference_image = reference_image;
    call.deformed_image = deformed_image;
    call.point_coords = point_coords;
    call.search_offsets = search_offsets;
    call.subset_offsets = subset_offsets;
    call.reference_stats = reference_stats;
    call.point_result = point_result;
    call.rows = dims->rows;
    call.cols = dims->cols;
    call.num_points = dims->num_points;
    call.num_search_offsets = dims->num_search_offsets;
    call.n = dims->num_subset_pixels;
    call.max_iterations = settings->max_iterations;
    call.verbose = settings->verbose;
    call.coef_stride = settings->coef_stride;
    call.interp_kind = settings->interp_kind;
    call.image_form = settings->image_form;
    call.tolerance = settings->tolerance;
    call.min_correlation = settings->min_correlation;
    // The fast powers serve this call only if they agree with pow here.
    call.fast_powers = fast_powers && interp::interp_kernels(isa).powers_agree();
    call.bounded_search = bounded_search;
    Scratch scratch(num_threads, call.n, call.num_search_offsets);
    if (!scratch.ok()) return write_all_invalid(call);
    call.search = extents_of(search_offsets, dims->num_search_offsets);
    call.subset = extents_of(subset_offsets, dims->num_subset_pixels);

    call.layout = search_layout(call, scratch, max_window);

    const EngineKernels &kernels = engine_kernels(isa);
#pragma omp parallel
    {
#pragma omp for schedule(dynamic, chunk)
        for (int32_t i = 0; i < call.num_points; ++i) process_point(call, kernels, scratch, i);
    }
}

} // namespace dic::engine

extern "C" void vantrel(const double *reference_image, const double *deformed_image,
                        const double *point_coords, const pixel_offset *search_offsets,
                        const pixel_offset *subset_offsets, const problem_dims *dims,
                        const double *reference_stats, double *point_result,
                        const correlation_settings *settings) {
    dic::engine::vantrel_with(reference_image, deformed_image, point_coords, search_offsets,
                              subset_offsets, dims, reference_stats, point_result, settings,
                              dic::host_isa(), true);
}
