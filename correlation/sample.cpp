#include "sample.hpp"
#include "diagnostics.hpp"
#include "sample_lanes.hpp"
#include "../interpolation/bicubic.hpp"

#include <cmath>
#include <cstdio>

namespace dic::engine {
inline namespace VANTREL_ISA {
namespace {

struct Sample {
    double value, gx, gy;
};

// Bilinear table mode: c0..c3 at the start of the cell's block.
Sample bilinear_table(const Call &call, int32_t cx, int32_t cy, double fx, double fy) {
    const double *c = call.deformed_image + deformed_index(call, cx, cy);
    return {((c[1] * fx + c[0]) + c[2] * fy) + (c[3] * fx) * fy, c[3] * fy + c[1],
            c[2] + c[3] * fx};
}

// Bilinear pixel mode: the four raw pixels of the cell (no stride).
Sample bilinear_pixel(const Call &call, int32_t cx, int32_t cy, double fx, double fy) {
    const double *p = call.deformed_image + static_cast<int64_t>(cx) * call.cols + cy;
    const double f00 = p[0], f01 = p[1], f10 = p[call.cols], f11 = p[call.cols + 1];
    const double a = f10 - f00;
    const double b = f01 - f00;
    const double z = ((f00 + f11) - f10) - f01;
    return {((a * fx + f00) + b * fy) + (z * fx) * fy, z * fy + a, z * fx + b};
}

// Bicubic table mode: the power sums over the cell's 16 coefficients.
VANTREL_INLINE Sample bicubic_table(const Call &call, int32_t cx, int32_t cy, double fx, double fy) {
    const double *c = call.deformed_image + deformed_index(call, cx, cy);
    double ps[4], pt[4];
    interp::fraction_powers(fx, ps, call.fast_powers);
    interp::fraction_powers(fy, pt, call.fast_powers);
    return {interp::value_sum(0.0, c, ps, pt), interp::grad_x_sum(0.0, c, ps, pt),
            interp::grad_y_sum(0.0, c, ps, pt)};
}

// What interpolate_point_cubic gives with its outputs zeroed.
Sample cubic_at(const double *image, int64_t origin, int64_t cols, double fx, double fy, bool fast) {
    double a[16];
    interp::cell_coefficients(image, origin, cols, a);
    Sample s{0.0, 0.0, 0.0};
    interp::power_sums(a, fx, fy, &s.value, &s.gx, &s.gy, fast);
    return s;
}

// Bicubic pixel mode: the point routine on the raw image. At x = rows - 2 or
// y = cols - 2 the 4x4 neighbourhood reaches one row or column past the
// image; those pixels carry zero weight (the fraction along that axis is 0),
// so the neighbourhood is copied with zeros in their place and nothing
// outside the image is read.
Sample bicubic_pixel(const Call &call, int32_t cx, int32_t cy, double fx, double fy) {
    if (cx + 2 < call.rows && cy + 2 < call.cols) {
        return cubic_at(call.deformed_image, static_cast<int64_t>(cx) * call.cols + cy,
                        call.cols, fx, fy, call.fast_powers);
    }
    double patch[16];
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q) {
            const int32_t x = cx - 1 + p, y = cy - 1 + q;
            patch[4 * p + q] = (x < call.rows && y < call.cols)
                                   ? call.deformed_image[static_cast<int64_t>(x) * call.cols + y]
                                   : 0.0;
        }
    return cubic_at(patch, 4 + 1, 4, fx, fy, call.fast_powers);
}

using Interpolator = Sample (*)(const Call &, int32_t, int32_t, double, double);

// One pass with the mode's interpolator built in (no call per pixel).
template <Interpolator interpolate>
SampledSubset sample_pass(const Call &call, const PointContext &pc, const Scratch &scratch) {
    const double *P = scratch.params(pc.t);
    double *values = scratch.samples(pc.t);
    double *gxs = scratch.grad_x(pc.t);
    double *gys = scratch.grad_y(pc.t);
    const double rows = call.rows, cols = call.cols;

    double sum = 0.0;
    int32_t j = 0;
#if defined(__AVX2__) && defined(__FMA__)
    if constexpr (interpolate == bicubic_table) {
        // A negative subset count samples nothing; keep the slot pointers in range.
        const std::size_t n = call.n > 0 ? static_cast<std::size_t>(call.n) : 0;
        double *work = scratch.pass_values(pc.t);
        const lanes::PassWork pw{work,         work + n,     work + 2 * n,         work + 3 * n,
                                 work + 4 * n, work + 5 * n, scratch.pass_cells(pc.t), scratch.pass_pending(pc.t)};
        j = lanes::whole_pixel(P) ? lanes::whole_pixel_groups(call, pc, P, values, gxs, gys, sum)
                                  : lanes::bicubic_table_groups(call, pc, P, pw, values, gxs, gys, sum);
    }
#endif
    for (; j < call.n; ++j) {
        const int32_t dx = call.subset_offsets[j].dx, dy = call.subset_offsets[j].dy;
        const double ddx = dx, ddy = dy;
        const double x = ((static_cast<double>(static_cast<int64_t>(pc.xp) + dx) + P[0]) + P[2] * ddx) + P[4] * ddy;
        const double y = ((static_cast<double>(static_cast<int64_t>(pc.yp) + dy) + P[1]) + P[3] * ddx) + P[5] * ddy;
        // Written so that a NaN coordinate fails too.
        if (!(x - 2.0 >= 0.0 && x + 2.0 <= rows && y - 2.0 >= 0.0 && y + 2.0 <= cols)) {
            std::printf(lines::kOutOfMargin, pc.i, pc.xp, pc.yp, x, y);
            scratch.active(pc.t) = 0;
            return {sum, j};
        }
        const auto cx = static_cast<int32_t>(std::floor(x));
        const auto cy = static_cast<int32_t>(std::floor(y));
        const Sample s = interpolate(call, cx, cy, x - cx, y - cy);
        values[j] = s.value;
        gxs[j] = s.gx;
        gys[j] = s.gy;
        sum = sum + s.value;
    }
    return {sum, call.n > 0 ? call.n : 0};
}

} // namespace

SampledSubset sample_warped_subset(const Call &call, const PointContext &pc, const Scratch &scratch) {
    const bool table = call.image_form == 6;
    if (call.interp_kind == 2)
        return table ? sample_pass<bilinear_table>(call, pc, scratch)
                     : sample_pass<bilinear_pixel>(call, pc, scratch);
    return table ? sample_pass<bicubic_table>(call, pc, scratch)
                 : sample_pass<bicubic_pixel>(call, pc, scratch);
}

} // namespace VANTREL_ISA
} // namespace dic::engine
