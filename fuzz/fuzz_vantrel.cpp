// vantrel on small images in all four sampling modes, with offset lists and
// points near every edge, extreme settings and non-finite pixels and starts.
// Checks that every record is rewritten (a result with finite parameters that
// passed the acceptance test, or the invalid marker) and that one thread and
// the fuzzed team give the same bits.
#include "fuzz_input.hpp"
#include "vantrel.h"

#include <bit>
#include <cmath>
#include <vector>

namespace {

using fuzzing::FuzzInput;
using fuzzing::require;
using fuzzing::same_bits;

constexpr double kInvalid = -1e12;

// NaN patterns the engine cannot write into parameter slots: results have
// finite parameters, the marker is -1e12.
double sentinel(uint64_t tag) {
    return std::bit_cast<double>(0x7ff4000000000000ull | tag);
}

std::vector<pixel_offset> offsets(FuzzInput &in, int32_t count) {
    std::vector<pixel_offset> list(static_cast<size_t>(count > 0 ? count : 1));
    const int style = in.range(0, 3);
    const int32_t side = in.range(1, 5);
    for (size_t k = 0; k < list.size(); ++k) {
        if (style == 0) { // a square block in row order
            list[k] = {static_cast<int32_t>(k) / side - side / 2, static_cast<int32_t>(k) % side - side / 2};
        } else if (style == 3 && (in.bits(1) & 7) == 0) { // far away
            static const int32_t far[] = {INT32_MIN, INT32_MAX, -100000, 100000};
            list[k] = {in.pick(far), in.pick(far)};
        } else {
            list[k] = {in.range(-4, 4), in.range(-4, 4)};
        }
    }
    return list;
}

// The true mean and deviation norm of a reference subset inside the image,
// or arbitrary numbers.
void reference_stats(FuzzInput &in, const std::vector<double> &ref, const problem_dims &d,
                     const std::vector<pixel_offset> &subset, double x, double y, double *stats) {
    for (int k = 0; k < 9; ++k) stats[k] = 0.0;
    if (in.flag()) {
        stats[7] = in.number();
        stats[8] = in.number();
        return;
    }
    if (!(x > -1.0 && x < d.rows && y > -1.0 && y < d.cols)) return;
    const int64_t xp = static_cast<int64_t>(x), yp = static_cast<int64_t>(y);
    double sum = 0.0;
    for (int32_t j = 0; j < d.num_subset_pixels; ++j) {
        const int64_t px = xp + subset[j].dx, py = yp + subset[j].dy;
        if (px < 0 || px >= d.rows || py < 0 || py >= d.cols) return;
        sum += ref[px * d.cols + py];
    }
    const double mean = sum / d.num_subset_pixels;
    double dev = 0.0;
    for (int32_t j = 0; j < d.num_subset_pixels; ++j) {
        const double v = ref[(xp + subset[j].dx) * d.cols + yp + subset[j].dy] - mean;
        dev += v * v;
    }
    stats[7] = std::sqrt(dev);
    stats[8] = mean;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    problem_dims d{};
    d.rows = in.range(1, 24);
    d.cols = in.range(1, 24);

    correlation_settings s{};
    const int mode = in.range(0, 3); // bicubic pixel, bilinear pixel, bicubic table, bilinear table
    const bool bilinear = mode == 1 || mode == 3, table = mode >= 2;
    static const int32_t other_kinds[] = {0, 1, 3, -1, INT32_MAX};
    static const int32_t raw_forms[] = {0, 1, 5, 7, -6};
    s.interp_kind = bilinear ? 2 : in.pick(other_kinds);
    s.image_form = table ? 6 : in.pick(raw_forms);
    s.coef_stride = mode == 2 ? 16 : mode == 3 ? in.range(4, 17) : in.range(1, 17);
    s.max_iterations = in.range(-1, 30);
    s.num_threads = in.range(-1, 4);
    s.chunk_size = in.range(-1, 5);
    s.verbose = 0;
    static const double tolerances[] = {1e-8, 0.0, -1.0, 1e-3, 1e300};
    static const double thresholds[] = {-1e12, -2e12, 0.0, 0.5, -1.0, 1.0};
    s.tolerance = in.flag() ? in.pick(tolerances) : in.number();
    s.min_correlation = in.flag() ? in.pick(thresholds) : in.number();

    const std::vector<double> ref = in.image(d.rows, d.cols);
    const size_t pixels = static_cast<size_t>(d.rows) * d.cols;
    std::vector<double> def(pixels * s.coef_stride);
    if (mode == 2 && in.flag()) {
        const std::vector<double> raw = in.image(d.rows, d.cols);
        interpolate_frame_cubic(def.data(), raw.data(), d.rows, d.cols);
    } else {
        const int kind = in.range(0, 2);
        for (size_t k = 0; k < def.size(); ++k)
            def[k] = in.pixel(static_cast<int32_t>(k / s.coef_stride / d.cols),
                              static_cast<int32_t>(k / s.coef_stride % d.cols), kind);
    }

    d.num_subset_pixels = in.range(-1, 12);
    const std::vector<pixel_offset> subset = offsets(in, d.num_subset_pixels);
    d.num_search_offsets = in.range(-1, 10);
    const std::vector<pixel_offset> search = offsets(in, d.num_search_offsets);

    d.num_points = in.range(-1, 6);
    const size_t points = static_cast<size_t>(d.num_points > 0 ? d.num_points : 1);
    std::vector<double> coords(2 * points), stats(9 * points), start(7 * points);
    static const double entry_c[] = {0.5, -1e12, 1.0, -1.0};
    for (size_t i = 0; i < points; ++i) {
        coords[2 * i] = in.coordinate(0, d.rows - 1);
        coords[2 * i + 1] = in.coordinate(0, d.cols - 1);
        start[7 * i] = in.coordinate(-4, 4);
        start[7 * i + 1] = in.coordinate(-4, 4);
        start[7 * i + 6] = in.flag() ? in.pick(entry_c) : in.number();
        reference_stats(in, ref, d, subset, coords[2 * i], coords[2 * i + 1], &stats[9 * i]);
    }

    // Two runs: one thread with chunks of one, then the fuzzed team. The
    // unread elements 2..5 start as different sentinels in each run.
    std::vector<double> one = start, team = start;
    for (size_t i = 0; i < points; ++i)
        for (int k = 2; k < 6; ++k) {
            one[7 * i + k] = sentinel(0xdead0000u + k);
            team[7 * i + k] = sentinel(0xbeef0000u + k);
        }
    const std::vector<double> one_before = one;
    correlation_settings single = s;
    single.num_threads = 1;
    single.chunk_size = 1;
    vantrel(ref.data(), def.data(), coords.data(), search.data(), subset.data(), &d, stats.data(),
            one.data(), &single);
    vantrel(ref.data(), def.data(), coords.data(), search.data(), subset.data(), &d, stats.data(),
            team.data(), &s);

    if (d.num_points <= 0) {
        for (size_t k = 0; k < 7; ++k) require(same_bits(one[k], one_before[k]));
        return 0;
    }
    for (size_t i = 0; i < points; ++i) {
        const double *r = &one[7 * i];
        bool invalid = true;
        for (int k = 0; k < 7; ++k) invalid = invalid && same_bits(r[k], kInvalid);
        if (!invalid) {
            for (int k = 0; k < 6; ++k) require(std::isfinite(r[k]));
            require(!(s.min_correlation > r[6]));
        }
        for (int k = 0; k < 7; ++k) require(same_bits(r[k], team[7 * i + k]));
    }
    return 0;
}
