// The benchmark workloads: a speckle pair, a grid of points, square subset
// and search lists, the reference statistics and the deformed image in the
// layout of each interpolation mode. Built once per size and kept.
#pragma once

#include "speckle.hpp"
#include "vantrel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace bench {

enum class Mode { BilinearTable, BilinearPixel, BicubicTable, BicubicPixel };

inline const char *mode_name(Mode m) {
    switch (m) {
    case Mode::BilinearTable: return "bilinear_table";
    case Mode::BilinearPixel: return "bilinear_pixel";
    case Mode::BicubicTable: return "bicubic_table";
    default: return "bicubic_pixel";
    }
}

struct Workload {
    int32_t rows = 0, cols = 0, half = 0, search = 0, step = 0;
    Motion motion;
    SpecklePair images;
    std::vector<double> table;    // coefficient table, 16 per pixel
    std::vector<double> bilinear; // c0..c3 per cell, 4 per pixel
    std::vector<pixel_offset> subset, search_list;
    std::vector<double> coords, stats, start; // start: point_result on entry
    problem_dims dims{};

    int32_t n() const { return dims.num_subset_pixels; }
    int32_t points() const { return dims.num_points; }
    int32_t candidates() const { return dims.num_search_offsets; }

    const double *deformed(Mode m) const {
        switch (m) {
        case Mode::BilinearTable: return bilinear.data();
        case Mode::BicubicTable: return table.data();
        default: return images.deformed.data();
        }
    }
    correlation_settings settings(Mode m, int threads) const {
        correlation_settings s{};
        s.max_iterations = 30;
        s.num_threads = threads;
        s.chunk_size = 4;
        s.verbose = 0;
        s.coef_stride = m == Mode::BilinearTable ? 4 : m == Mode::BicubicTable ? 16 : 1;
        s.interp_kind = (m == Mode::BilinearTable || m == Mode::BilinearPixel) ? 2 : 1;
        s.image_form = (m == Mode::BilinearTable || m == Mode::BicubicTable) ? 6 : 0;
        s.tolerance = 1e-5;
        s.min_correlation = 0.0;
        return s;
    }
};

// The motion of the benchmark pairs: a translation of a few pixels plus a
// small affine field.
inline Motion default_motion() {
    Motion m;
    m.ux = 2.37;
    m.uy = -1.62;
    m.dux_dx = 0.0012;
    m.duy_dy = -0.0009;
    m.dux_dy = 0.0006;
    m.duy_dx = -0.0004;
    return m;
}

inline Workload build_workload(int32_t size, int32_t half, int32_t step, int32_t search,
                               const Motion &m = default_motion()) {
    Workload w;
    w.rows = w.cols = size;
    w.half = half;
    w.step = step;
    w.search = search;
    w.motion = m;
    w.images = make_speckle(size, size, m, 20261212u + size);

    w.table.resize(16 * static_cast<std::size_t>(size) * size);
    interpolate_frame_cubic(w.table.data(), w.images.deformed.data(), size, size);
    w.bilinear.assign(4 * static_cast<std::size_t>(size) * size, 0.0);
    const auto &px = w.images.deformed;
    for (int32_t x = 0; x + 1 < size; ++x)
        for (int32_t y = 0; y + 1 < size; ++y) {
            const std::size_t p = static_cast<std::size_t>(x) * size + y;
            const double f00 = px[p], f01 = px[p + 1], f10 = px[p + size], f11 = px[p + size + 1];
            double *c = &w.bilinear[4 * p];
            c[0] = f00;
            c[1] = f10 - f00;
            c[2] = f01 - f00;
            c[3] = ((f00 + f11) - f10) - f01;
        }

    const auto sub = square_offsets(half);
    for (std::size_t k = 0; k < sub.size(); k += 2) w.subset.push_back({sub[k], sub[k + 1]});
    const auto sea = square_offsets(search);
    for (std::size_t k = 0; k < sea.size(); k += 2) w.search_list.push_back({sea[k], sea[k + 1]});

    const int32_t margin = half + search + 8;
    for (int32_t x = margin; x < size - margin; x += step)
        for (int32_t y = margin; y < size - margin; y += step) {
            w.coords.push_back(x);
            w.coords.push_back(y);
            double st[9];
            subset_stats(w.images.reference.data(), size, x, y, sub.data(),
                         static_cast<int32_t>(w.subset.size()), st);
            w.stats.insert(w.stats.end(), st, st + 9);
            const double rec[7] = {0, 0, 0, 0, 0, 0, 1.0};
            w.start.insert(w.start.end(), rec, rec + 7);
        }
    w.dims.rows = size;
    w.dims.cols = size;
    w.dims.num_points = static_cast<int32_t>(w.coords.size() / 2);
    w.dims.num_search_offsets = static_cast<int32_t>(w.search_list.size());
    w.dims.num_subset_pixels = static_cast<int32_t>(w.subset.size());
    return w;
}

// 512 x 512, 21 x 21 subsets every 8 pixels, search +-3; or 2048 x 2048,
// 31 x 31 subsets every 10 pixels, search +-5.
inline const Workload &workload(int32_t size) {
    static std::map<int32_t, std::unique_ptr<Workload>> cache;
    auto &slot = cache[size];
    if (!slot) {
        slot = std::make_unique<Workload>(size >= 2048 ? build_workload(2048, 15, 10, 5)
                                                       : build_workload(512, 10, 8, 3));
    }
    return *slot;
}

// The settings of the comparison with other engines: 21 x 21
// subsets every 10 pixels, search +-3, on 512 x 512 or 2048 x 2048.
inline const Workload &workload_21(int32_t size) {
    static std::map<int32_t, std::unique_ptr<Workload>> cache;
    auto &slot = cache[size];
    if (!slot) slot = std::make_unique<Workload>(build_workload(size, 10, 10, 3));
    return *slot;
}

// The same on 512 x 512 moved by (0.37, -0.22) px, so that the integer
// start 0 is every point's best offset: a search with no candidates then
// leaves the refinement the same work as the full search, and the
// difference of the two calls is the search alone.
inline const Workload &search_workload() {
    static const Workload w = [] {
        Motion m;
        m.ux = 0.37;
        m.uy = -0.22;
        return build_workload(512, 10, 10, 3, m);
    }();
    return w;
}

// One vantrel call (of the library built here, or of `call`) on a fresh copy
// of the starting records. An empty search list makes a call without
// candidates.
inline void run_vantrel(const Workload &w, Mode mode, const correlation_settings &s,
                        std::vector<double> &result, const std::vector<double> *start = nullptr,
                        const std::vector<pixel_offset> *search = nullptr,
                        decltype(&::vantrel) call = &::vantrel) {
    result = start ? *start : w.start;
    problem_dims d = w.dims;
    const auto &list = search ? *search : w.search_list;
    d.num_search_offsets = static_cast<int32_t>(list.size());
    // (the list must hold one entry even when it counts none)
    const pixel_offset *offsets = list.empty() ? w.search_list.data() : list.data();
    call(w.images.reference.data(), w.deformed(mode), w.coords.data(), offsets, w.subset.data(), &d,
         w.stats.data(), result.data(), &s);
}

} // namespace bench
