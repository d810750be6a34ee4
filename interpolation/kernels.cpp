// The interpolation kernels of one build (see isa.hpp); compiled once per
// instruction set.
#include "kernels.hpp"
#include "bicubic.hpp"
#include "exact_powers.hpp"

#include <cmath>
#include <emmintrin.h>
#include <cstring>

namespace dic::interp {
namespace {

// Columns of a table row done together; the per-column quantities of a
// tile live on the stack.
constexpr int32_t kTile = 64;

// The corner vectors of one table row share their terms: the derivative
// along x at corner (p, q) of cell y is the one at corner (p, q - 1) of cell
// y + 1, and so on. So each derivative is formed once per column, with the
// very formula (same operands, same grouping) that the cell coefficient
// step uses, and the corner vectors are put together from them.
struct ColumnTerms {
    double dx0[kTile + 1], dx1[kTile + 1];   // (f(p+1, q) - f(p-1, q)) * 0.5, p = 0, 1
    double dy0[kTile + 1], dy1[kTile + 1];   // (f(p, q+1) - f(p, q-1)) * 0.5, p = 0, 1
    double cr0[kTile + 1], cr1[kTile + 1];   // cross derivative, p = 0, 1
    double cr1_first[kTile + 1];             // p = 1 grouped as at corner (1, 0)
};

// Writes a table entry; with `stream` and a 16-byte aligned entry past the
// caches (a large table is written once and read much later, and would
// only push everything else out). The values are the same either way.
VANTREL_INLINE void stream_entry(double *entry, const Quad acc[4], bool stream) {
    if (!stream || (reinterpret_cast<uintptr_t>(entry) & 15) != 0) return store_quads(entry, acc);
    Quad q[4];
    coefficient_quads(acc, q);
    for (int b = 0; b < 4; ++b) {
        _mm_stream_pd(entry + 4 * b, _mm_set_pd(q[b][1], q[b][0]));
        _mm_stream_pd(entry + 4 * b + 2, _mm_set_pd(q[b][3], q[b][2]));
    }
}

// Entries y0 .. y0 + count - 1 of interior row x (2 <= x <= rows - 3).
void table_tile(double *table, const double *image, int64_t cols, int64_t x, int64_t y0,
                int32_t count, ColumnTerms &t, bool stream) {
    const double *rm = image + (x - 1) * cols, *r0 = image + x * cols;
    const double *r1 = image + (x + 1) * cols, *r2 = image + (x + 2) * cols;
    for (int32_t k = 0; k <= count; ++k) {
        const int64_t c = y0 + k;
        t.dx0[k] = (r1[c] - rm[c]) * 0.5;
        t.dx1[k] = (r2[c] - r0[c]) * 0.5;
        t.dy0[k] = (r0[c + 1] - r0[c - 1]) * 0.5;
        t.dy1[k] = (r1[c + 1] - r1[c - 1]) * 0.5;
        t.cr0[k] = (((r1[c + 1] - r1[c - 1]) - rm[c + 1]) + rm[c - 1]) * 0.25;
        t.cr1[k] = (((r2[c + 1] - r2[c - 1]) - r0[c + 1]) + r0[c - 1]) * 0.25;
        t.cr1_first[k] = (((r2[c + 1] - r0[c + 1]) - r2[c - 1]) + r0[c - 1]) * 0.25;
    }
    const bool finite = all_finite(r0 + y0, count + 1) && all_finite(r1 + y0, count + 1) &&
                        all_finite(t.dx0, count + 1) && all_finite(t.dx1, count + 1) &&
                        all_finite(t.dy0, count + 1) && all_finite(t.dy1, count + 1) &&
                        all_finite(t.cr0, count + 1) && all_finite(t.cr1, count + 1) &&
                        all_finite(t.cr1_first, count + 1);
    // Corners (0,0), (1,0), (0,1), (1,1) of cell y0 + k: columns k and k + 1.
    auto corner_vector = [&](int32_t k, double v[16]) {
        const int64_t c = y0 + k;
        const double w[16] = {r0[c],    r1[c],          r0[c + 1],    r1[c + 1],
                              t.dx0[k], t.dx1[k],       t.dx0[k + 1], t.dx1[k + 1],
                              t.dy0[k], t.dy1[k],       t.dy0[k + 1], t.dy1[k + 1],
                              t.cr0[k], t.cr1_first[k], t.cr0[k + 1], t.cr1[k + 1]};
        for (int m = 0; m < 16; ++m) v[m] = w[m];
    };
    // Two cells at a time.
    int32_t k = 0;
    for (; k + 2 <= count; k += 2) {
        double v0[16], v1[16];
        corner_vector(k, v0);
        corner_vector(k + 1, v1);
        const double *const vs[2] = {v0, v1};
        Quad acc[2][4] = {};
        if (finite)
            matrix_products<true, 2>(vs, acc);
        else
            matrix_products<false, 2>(vs, acc);
        stream_entry(table + 16 * (x * cols + y0 + k), acc[0], stream);
        stream_entry(table + 16 * (x * cols + y0 + k + 1), acc[1], stream);
    }
    for (; k < count; ++k) {
        double v[16];
        corner_vector(k, v);
        Quad acc[4] = {};
        if (finite)
            matrix_product_quads<true>(v, acc);
        else
            matrix_product_quads<false>(v, acc);
        stream_entry(table + 16 * (x * cols + y0 + k), acc, stream);
    }
}

void table_rows(double *table, const double *image, int32_t rows, int32_t cols, int32_t x_begin,
                int32_t x_end, bool stream) {
    for (int32_t x = x_begin; x < x_end; ++x) {
        double *row = table + 16 * static_cast<int64_t>(x) * cols;
        const bool band_row = x < kBandWidth || x > rows - 1 - kBandWidth;
        const int32_t first = band_row ? cols : kBandWidth;              // first interior column
        const int32_t last = band_row ? cols : cols - kBandWidth;        // one past the last
        for (int32_t y = 0; y < cols; ++y)
            if (y < first || y >= last)
                for (int r = 0; r < 16; ++r) row[16 * static_cast<int64_t>(y) + r] = 0.0;
        ColumnTerms terms;
        for (int32_t y = first; y < last; y += kTile)
            table_tile(table, image, cols, x, y, last - y < kTile ? last - y : kTile, terms, stream);
    }
    // Streamed stores are weakly ordered: complete them before the rows
    // are handed back (and read by other threads).
    if (stream) _mm_sfence();
}

// Value at (x, y) from the table. A position whose cell lies outside the
// table (negative, x >= rows, y >= cols, or not a number) reads nothing and
// gets 0, like a cell of the border band.
inline double table_value(const double *table, int32_t rows, int32_t cols, double x, double y,
                          bool fast) {
    if (!(x >= 0.0 && x < rows && y >= 0.0 && y < cols)) return 0.0;
    const auto cx = static_cast<int32_t>(std::floor(x));
    const auto cy = static_cast<int32_t>(std::floor(y));
    const double *a = table + 16 * (static_cast<int64_t>(cx) * cols + cy);
    double ps[4], pt[4];
    fraction_powers(x - cx, ps, fast);
    fraction_powers(y - cy, pt, fast);
    return value_sum(0.0, a, ps, pt);
}

void table_values(const double *coords, double *values, const double *table, int32_t rows,
                  int32_t cols, int32_t begin, int32_t end, bool fast) {
    for (int32_t k = begin; k < end; ++k)
        values[k] = table_value(table, rows, cols, coords[2 * static_cast<int64_t>(k)],
                                coords[2 * static_cast<int64_t>(k) + 1], fast);
}

void square_and_cube_of_build(double x, double &square, double &cube) { square_and_cube(x, square, cube); }

} // namespace

#define VANTREL_JOIN2(a, b) a##b
#define VANTREL_JOIN(a, b) VANTREL_JOIN2(a, b)
extern const InterpKernels VANTREL_JOIN(interp_kernels_, VANTREL_ISA) = {
    powers_agree_with_pow, table_rows, table_values, square_and_cube_of_build};

} // namespace dic::interp
