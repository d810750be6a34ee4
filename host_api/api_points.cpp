// Points and offset lists through the C interface: the grid, the subset and
// search offsets, and the reference statistics of a set of points.
#include "api_arrays.hpp"
#include "api_settings.hpp"
#include "api_status.hpp"
#include "tracking/grid.hpp"
#include "tracking/offsets.hpp"
#include "tracking/reference_stats.hpp"

#include <algorithm>
#include <optional>
#include <string>

using namespace vantrel_host_api;

namespace {

// Copies a list into out (capacity elements of T, NULL: count only).
template <class T>
void give_list(const std::vector<T>& list, int64_t per_item, T* out, int64_t capacity, int64_t* count,
               const char* unit) {
    *count = static_cast<int64_t>(list.size()) / per_item;
    // count is already set, so a NULL out turns the call into a size query that the caller can use
    // to allocate.
    if (out == nullptr) return;
    // capacity is counted in elements of T, which is list.size(), not in items of per_item
    // elements.
    require_capacity(capacity, static_cast<int64_t>(list.size()), "capacity", unit);
    std::copy(list.begin(), list.end(), out);
}

} // namespace

extern "C" {

int32_t vantrel_host_grid(int32_t rows, int32_t cols, int32_t step, const int32_t* roi, const uint8_t* mask,
                          int32_t* points, int64_t capacity, int64_t* count) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(count, "count");
        require_image_size(rows, cols);
        require_in_range(vantrel_host::limits::step_fault(step), "step");
        std::optional<vantrel_host::Roi> region;
        // The four roi ints go to Roi in their given order; a NULL roi leaves region empty for
        // grid_layout.
        if (roi != nullptr) region = vantrel_host::Roi{roi[0], roi[1], roi[2], roi[3]};
        // Counted, then written straight into points: nothing the size of
        // the grid or the mask is allocated.
        const vantrel_host::GridLayout g = vantrel_host::grid_layout(rows, cols, step, region);
        // The mask is read row-major as rows*cols bytes, with x as the row and y as the column:
        // with cols 100, node (2, 5) reads mask[205].
        const auto keep = [mask, cols](int32_t x, int32_t y) {
            return mask == nullptr || mask[static_cast<int64_t>(x) * cols + y] != 0;
        };
        int64_t n = 0;
        // With no mask every node in the layout is kept, so the count comes from the layout
        // without walking it.
        if (mask == nullptr)
            n = g.count();
        else
            vantrel_host::for_each_node(g, keep, [&n](int32_t, int32_t) { ++n; });
        if (n > max_count)
            throw ArgumentError("step: " + std::to_string(step) + " gives " + std::to_string(n) +
                                " grid points, more than " + std::to_string(max_count));
        *count = n;
        // As with give_list, NULL points reports only the count.
        if (points == nullptr) return;
        require_capacity(capacity, 2 * n, "capacity", "int32");
        int32_t* out = points;
        // This second walk uses the same layout and keep test as the count, so it writes exactly
        // 2*n ints in the same order.
        vantrel_host::for_each_node(g, keep, [&out](int32_t x, int32_t y) {
            *out++ = x;
            *out++ = y;
        });
    });
}

int32_t vantrel_host_subset_offsets(int32_t size, int32_t shape, pixel_offset* offsets, int64_t capacity,
                                    int64_t* count) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(count, "count");
        require_in_range(vantrel_host::limits::subset_size_fault(size), "size");
        // The shape number is checked here and named "shape" in its error.
        const auto list = vantrel_host::make_subset_offsets(size, to_subset_shape(shape, "shape"));
        give_list(list, 1, offsets, capacity, count, "offsets");
    });
}

int32_t vantrel_host_search_offsets(int32_t radius, pixel_offset* offsets, int64_t capacity, int64_t* count) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(count, "count");
        require_in_range(vantrel_host::limits::search_radius_fault(radius), "radius");
        give_list(vantrel_host::make_search_offsets(radius), 1, offsets, capacity, count, "offsets");
    });
}

int32_t vantrel_host_reference_stats(const double* image, int32_t rows, int32_t cols, const int32_t* points,
                                     int64_t num_points, const pixel_offset* subset, int64_t num_subset,
                                     double* stats) {
    // Every point's subset is bounds-checked before any statistics are computed, so a bad point
    // fails the call with stats unwritten.
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require_image_size(rows, cols);
        require(image, "image");
        require_count(num_points, "num_points");
        require(points, "points", num_points);
        require(stats, "stats", num_points);
        require_count(num_subset, "num_subset");
        // An empty subset would leave offset_extent with no offsets to bound, so it is refused
        // first.
        if (num_subset == 0) throw ArgumentError("num_subset: the subset has no offsets");
        require(subset, "subset");
        const std::vector<pixel_offset> offsets(subset, subset + num_subset);
        const vantrel_host::OffsetExtent e = vantrel_host::offset_extent(offsets);
        for (int64_t i = 0; i < num_points; ++i) {
            const int64_t x = points[2 * i], y = points[2 * i + 1];
            // x is tested against rows and y against cols. With extent -3..3 and a 10 x 10 image,
            // x = 7 passes because 10 is not reached, while x = 2 gives -1 and fails.
            if (x + e.min_dx < 0 || x + e.max_dx >= rows || y + e.min_dy < 0 || y + e.max_dy >= cols)
                throw ArgumentError("points: the subset of point " + std::to_string(i) + " (" + std::to_string(x) +
                                    ", " + std::to_string(y) + ") leaves the " + std::to_string(rows) + " x " +
                                    std::to_string(cols) + " image");
        }
        // image_from copies the caller's rows*cols doubles into an owned Image.
        const std::vector<double> result = vantrel_host::compute_reference_stats(
            image_from(image, rows, cols), points_from(points, num_points), offsets);
        std::copy(result.begin(), result.end(), stats);
    });
}

} // extern "C"
