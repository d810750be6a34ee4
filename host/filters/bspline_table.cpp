// Interpolating cubic B-spline: recursive prefilter and per-cell power-basis
// coefficients.
#include "filters/bspline_table.hpp"

#include "error.hpp"

#include "filters/vector_builds.hpp"

#include <emmintrin.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace vantrel_host {
namespace {

using vec::at, vec::Vec;
constexpr int32_t L = vec::kLanes;

const double kPole = std::sqrt(3.0) - 2.0;
constexpr double kGain = 6.0; // (1 - z)(1 - 1/z) for the cubic pole
constexpr int32_t kExactStartLimit = 40; // z^40 < 1e-22: beyond, the tail is below rounding

// Lines filtered side by side: columns of the image in blocks (contiguous
// in memory at every sample), rows in groups turned into lanes.
constexpr int32_t kColumnBlock = 512;
constexpr int32_t kRowGroup = 2 * L;

// z^0, z^1, ..., z^(2 * kExactStartLimit), each from the one before as the
// causal start's running power forms it.
struct PolePowers {
    double p[2 * kExactStartLimit + 1];
    PolePowers() {
        p[0] = 1.0;
        for (int32_t k = 1; k <= 2 * kExactStartLimit; ++k) p[k] = p[k - 1] * kPole;
    }
};

// dst[l] = op(l) for l < width, in vectors and a scalar tail.
template <typename VecOp, typename ScalarOp>
inline __attribute__((always_inline)) void each_lane(int32_t width, VecOp vop, ScalarOp sop) {
    int32_t l = 0;
    for (; l + L <= width; l += L) vop(l);
    for (; l < width; ++l) sop(l);
}

// The prefilter of `width` lines side by side: sample k of line l is
// src[k * src_stride + l] on entry (src may be dst) and
// dst[k * dst_stride + l] on return. Per line, the operations of the one-line recursion in its order:
// gain, causal start (exact over the mirrored line for n <= 40, else its
// first 40 terms), causal pass, anticausal start and pass. Lines of one
// sample are copied.
VANTREL_HOST_VECTOR_BUILDS
void prefilter_lines(const double* src, std::ptrdiff_t src_stride, double* dst, std::ptrdiff_t dst_stride, int32_t n,
                     int32_t width) {
    auto row = [&](int32_t k) { return dst + k * dst_stride; };
    auto in = [&](int32_t k) { return src + k * src_stride; };
    if (n < 2) {
        if (n == 1 && src != dst) std::copy(src, src + width, dst);
        return;
    }
    static const PolePowers powers;
    const double z = kPole;
    const int32_t gained = n > kExactStartLimit ? kExactStartLimit : n;
    for (int32_t k = 0; k < gained; ++k) {
        const double *a = in(k);
        double* d = row(k);
        each_lane(width, [&](int32_t l) { *at(d + l) = *at(a + l) * kGain; },
                  [&](int32_t l) { d[l] = a[l] * kGain; });
    }
    // Causal start into a vector's worth of lanes at a time.
    const int32_t terms = n > kExactStartLimit ? kExactStartLimit : 2 * n - 2;
    double start[kColumnBlock];
    {
        int32_t l = 0;
        for (; l + L <= width; l += L) {
            Vec sum = {};
            for (int32_t k = 0; k < terms; ++k) {
                const int32_t m = k < n ? k : terms - k;
                sum += powers.p[k] * *at(row(m) + l);
            }
            if (n <= kExactStartLimit) sum = sum / (1.0 - powers.p[terms]);
            *at(start + l) = sum;
        }
        for (; l < width; ++l) {
            double sum = 0.0;
            for (int32_t k = 0; k < terms; ++k) {
                const int32_t m = k < n ? k : terms - k;
                sum += powers.p[k] * row(m)[l];
            }
            if (n <= kExactStartLimit) sum = sum / (1.0 - powers.p[terms]);
            start[l] = sum;
        }
    }
    std::copy(start, start + width, row(0));
    for (int32_t k = 1; k < n; ++k) {
        double* d = row(k);
        const double* p = row(k - 1);
        if (k < gained) {
            each_lane(width, [&](int32_t l) { *at(d + l) = *at(d + l) + z * *at(p + l); },
                      [&](int32_t l) { d[l] = d[l] + z * p[l]; });
        } else {
            const double* a = in(k);
            each_lane(width, [&](int32_t l) { *at(d + l) = *at(a + l) * kGain + z * *at(p + l); },
                      [&](int32_t l) { d[l] = a[l] * kGain + z * p[l]; });
        }
    }
    // Anticausal start for the mirrored line, then the backward recursion.
    const double anti = z / (z * z - 1.0);
    {
        double* last = row(n - 1);
        const double* before = row(n - 2);
        each_lane(width, [&](int32_t l) { *at(last + l) = anti * (*at(last + l) + z * *at(before + l)); },
                  [&](int32_t l) { last[l] = anti * (last[l] + z * before[l]); });
    }
    for (int32_t k = n - 2; k >= 0; --k) {
        double* d = row(k);
        const double* next = row(k + 1);
        each_lane(width, [&](int32_t l) { *at(d + l) = z * (*at(next + l) - *at(d + l)); },
                  [&](int32_t l) { d[l] = z * (next[l] - d[l]); });
    }
}

// Columns y0 .. y1 - 1 of the image (rows spaced image_stride apart)
// prefiltered along x, down the columns, into c (rows spaced c_stride apart;
// c may be the image).
void prefilter_columns(const double* image, std::ptrdiff_t image_stride, double* c, std::ptrdiff_t c_stride,
                       int32_t rows, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; y += kColumnBlock)
        prefilter_lines(image + y, image_stride, c + y, c_stride, rows, std::min(kColumnBlock, y1 - y));
}

// Eight rows of eight samples turned into eight columns: out[k][g] = in[g][k].
inline __attribute__((always_inline)) void transpose8(const Vec in[8], Vec out[8]) {
    Vec t[8], u[8];
    for (int g = 0; g < 8; g += 2) {
        t[g] = __builtin_shufflevector(in[g], in[g + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        t[g + 1] = __builtin_shufflevector(in[g], in[g + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    }
    for (int g = 0; g < 8; g += 4) {
        u[g] = __builtin_shufflevector(t[g], t[g + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[g + 1] = __builtin_shufflevector(t[g + 1], t[g + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[g + 2] = __builtin_shufflevector(t[g], t[g + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[g + 3] = __builtin_shufflevector(t[g + 1], t[g + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int k = 0; k < 4; ++k) {
        out[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        out[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// A group of up to kRowGroup rows, each prefiltered along y (within the
// row), side by side: the rows are turned into the lanes of `lanes` (cols x
// kRowGroup), filtered, and turned back into out[g] (which may be in[g]).
// Missing rows of the group repeat its last row and are not written.
VANTREL_HOST_VECTOR_BUILDS
void prefilter_row_group(const double* const* in, double* const* out, int32_t count, int32_t cols, double* lanes) {
    constexpr int32_t G = kRowGroup;
    const double* src[G];
    for (int32_t g = 0; g < G; ++g) src[g] = in[std::min(g, count - 1)];
    int32_t k0 = 0;
    for (; k0 + L <= cols; k0 += L)
        for (int32_t h = 0; h < G; h += L) {
            Vec r[8], t[8];
            for (int g = 0; g < 8; ++g) r[g] = *at(src[h + g] + k0);
            transpose8(r, t);
            for (int k = 0; k < 8; ++k) *at(lanes + (k0 + k) * G + h) = t[k];
        }
    for (int32_t k = k0; k < cols; ++k)
        for (int32_t g = 0; g < G; ++g) lanes[k * G + g] = src[g][k];
    prefilter_lines(lanes, G, lanes, G, cols, G);
    k0 = 0;
    for (; k0 + L <= cols; k0 += L)
        for (int32_t h = 0; h < G; h += L) {
            Vec r[8], t[8];
            for (int k = 0; k < 8; ++k) r[k] = *at(lanes + (k0 + k) * G + h);
            transpose8(r, t);
            for (int g = 0; g < 8 && h + g < count; ++g) *at(out[h + g] + k0) = t[g];
        }
    for (int32_t k = k0; k < cols; ++k)
        for (int32_t g = 0; g < count; ++g) out[g][k] = lanes[k * G + g];
}

// Power-basis coefficients of the four cubic B-spline pieces on [0, 1):
// kBasis[i][p] is the coefficient of s^i in the piece that weights the
// B-spline coefficient at offset p - 1 from the cell origin.
constexpr double kBasis[4][4] = {
    {1.0 / 6.0, 4.0 / 6.0, 1.0 / 6.0, 0.0},
    {-3.0 / 6.0, 0.0, 3.0 / 6.0, 0.0},
    {3.0 / 6.0, -6.0 / 6.0, 3.0 / 6.0, 0.0},
    {-1.0 / 6.0, 3.0 / 6.0, -3.0 / 6.0, 1.0 / 6.0},
};

// One coefficient row in the t power basis: along[j][y] = kBasis[j][0] *
// c[y - 1] + ... + kBasis[j][3] * c[y + 2] for the interior columns
// 2 .. cols - 3 (the row's share of every cell that reads it).
VANTREL_HOST_VECTOR_BUILDS
void row_along_t(const double* c, int32_t cols, double* const along[4]) {
    for (int j = 0; j < 4; ++j) {
        const double b0 = kBasis[j][0], b1 = kBasis[j][1], b2 = kBasis[j][2], b3 = kBasis[j][3];
        double* a = along[j];
        int32_t y = 2;
        for (; y + L <= cols - 2; y += L)
            *at(a + y) = b0 * *at(c + y - 1) + b1 * *at(c + y) + b2 * *at(c + y + 1) + b3 * *at(c + y + 2);
        for (; y < cols - 2; ++y) a[y] = b0 * c[y - 1] + b1 * c[y] + b2 * c[y + 1] + b3 * c[y + 2];
    }
}

using Quad = double __attribute__((vector_size(32)));

// Writes four doubles; streamed past the caches when asked (the address is
// then 16-byte aligned).
inline __attribute__((always_inline)) void put(double* p, const Quad& q, bool stream) {
    if (stream) {
        _mm_stream_pd(p, _mm_set_pd(q[1], q[0]));
        _mm_stream_pd(p + 2, _mm_set_pd(q[3], q[2]));
    } else {
        std::memcpy(p, &q, sizeof q);
    }
}

// Entries of `count` cells from `entry` on: zeros (the border band).
inline void zero_entries(double* entry, int64_t count, bool stream) {
    const Quad zero = {0.0, 0.0, 0.0, 0.0};
    for (int64_t k = 0; k < 4 * count; ++k) put(entry + 4 * k, zero, stream);
}

// Table row x from the rows x - 1 .. x + 2 in the t power basis
// (along[p][j]): entry[i + 4j] = kBasis[i][0] * along[0][j] + ... +
// kBasis[i][3] * along[3][j] along x, the four i of one j side by side.
VANTREL_HOST_VECTOR_BUILDS
void table_row(double* entries, const double* const along[4][4], int32_t cols, bool stream) {
    const Quad k0 = {kBasis[0][0], kBasis[1][0], kBasis[2][0], kBasis[3][0]};
    const Quad k1 = {kBasis[0][1], kBasis[1][1], kBasis[2][1], kBasis[3][1]};
    const Quad k2 = {kBasis[0][2], kBasis[1][2], kBasis[2][2], kBasis[3][2]};
    const Quad k3 = {kBasis[0][3], kBasis[1][3], kBasis[2][3], kBasis[3][3]};
    zero_entries(entries, 2, stream);
    for (int32_t y = 2; y < cols - 2; ++y) {
        double* entry = entries + 16 * static_cast<std::ptrdiff_t>(y);
        for (int j = 0; j < 4; ++j) {
            const Quad e = k0 * along[0][j][y] + k1 * along[1][j][y] + k2 * along[2][j][y] + k3 * along[3][j][y];
            put(entry + 4 * j, e, stream);
        }
    }
    zero_entries(entries + 16 * static_cast<std::ptrdiff_t>(cols - 2), 2, stream);
}

// One thread's band of table rows, x0 .. x1 - 1, made from coefficients
// prefiltered along x. The rows the band reads are prefiltered along y here,
// in groups, into scratch of this thread, turned into the t power basis
// (the last four kept, row r in slot r % 4) and combined along x; a table
// row is written as soon as the last row it reads is in that basis.
// The coefficients come either from an array of their own (row r at
// coefficients + r cols) or, when that is null, from the start of their
// own table rows (row x at table + 16 x cols) until those rows are written:
// the band then also reads up to one row above and two below it, which
// other bands overwrite, so keep_neighbours copies them before any band
// writes (a barrier between). `table` holds table rows from table_row0 on.
// write_rows writes the band, its border band rows last.
class TableBand {
public:
    TableBand(double* table, int32_t table_row0, const double* coefficients, int32_t rows, int32_t cols, int32_t x0,
              int32_t x1, bool stream)
        : table_(table), table_row0_(table_row0), source_(coefficients), cols_(cols), x0_(x0), x1_(x1),
          first_(std::max(x0, 2)), last_(std::min(x1, rows - 2)), stream_(stream) {}

    void keep_neighbours() {
        if (!has_interior() || source_ != nullptr) return;
        const auto width = static_cast<std::size_t>(cols_);
        neighbours_.reset(new double[3 * width]);
        for (int32_t r = first_ - 1; r <= last_ + 1; ++r)
            if (r < x0_ || r >= x1_) std::copy(coefficients(r), coefficients(r) + cols_, neighbour(r));
    }

    void write_rows() {
        const bool interior = has_interior();
        if (interior) write_interior();
        for (int32_t x = x0_; x < x1_; ++x)
            if (!interior || x < first_ || x >= last_) zero_entries(entries(x), cols_, stream_);
    }

private:
    bool has_interior() const { return cols_ >= 5 && first_ < last_; }
    double* entries(int32_t x) const { return table_ + 16 * static_cast<std::ptrdiff_t>(x - table_row0_) * cols_; }
    const double* coefficients(int32_t r) const {
        return source_ != nullptr ? source_ + static_cast<std::ptrdiff_t>(r) * cols_ : entries(r);
    }
    // Slot of a row above (0) or below (1, 2) the band.
    double* neighbour(int32_t r) const {
        return neighbours_.get() + static_cast<std::ptrdiff_t>(r < x0_ ? 0 : 1 + r - x1_) * cols_;
    }
    const double* row_to_read(int32_t r) const {
        return source_ == nullptr && (r < x0_ || r >= x1_) ? neighbour(r) : coefficients(r);
    }

    void write_interior() {
        const auto width = static_cast<std::size_t>(cols_);
        std::unique_ptr<double[]> lanes(new double[width * kRowGroup]), filtered(new double[width * kRowGroup]),
            along_t(new double[width * 16]);
        double* along_rows[4][4];
        for (int p = 0; p < 4; ++p)
            for (int j = 0; j < 4; ++j) along_rows[p][j] = along_t.get() + width * (4 * p + j);
        for (int32_t r0 = first_ - 1; r0 <= last_ + 1; r0 += kRowGroup) {
            const int32_t count = std::min(kRowGroup, last_ + 2 - r0);
            const double* in[kRowGroup];
            double* out[kRowGroup];
            for (int32_t g = 0; g < count; ++g) {
                in[g] = row_to_read(r0 + g);
                out[g] = filtered.get() + width * g;
            }
            prefilter_row_group(in, out, count, cols_, lanes.get());
            for (int32_t g = 0; g < count; ++g) {
                const int32_t r = r0 + g;
                row_along_t(out[g], cols_, along_rows[r & 3]);
                const int32_t x = r - 2;
                if (x < first_) continue;
                const double* along[4][4];
                for (int p = 0; p < 4; ++p)
                    for (int j = 0; j < 4; ++j) along[p][j] = along_rows[(x - 1 + p) & 3][j];
                table_row(entries(x), along, cols_, stream_);
            }
        }
    }

    double* table_;
    int32_t table_row0_;
    const double* source_;
    int32_t cols_, x0_, x1_;
    int32_t first_, last_; // the band's interior rows: first_ .. last_ - 1
    bool stream_;
    std::unique_ptr<double[]> neighbours_;
};

// Rows x0 .. x1 of an image, split among the threads of a team.
struct Band {
    int32_t x0, x1;
};
Band band_of_thread(int32_t rows) {
    const int64_t threads = omp_get_num_threads(), thread = omp_get_thread_num();
    return {static_cast<int32_t>(rows * thread / threads), static_cast<int32_t>(rows * (thread + 1) / threads)};
}

// A table larger than this is written past the caches: it is read much
// later and would only push everything else out.
constexpr double kStreamBytes = 64.0 * 1024 * 1024;

} // namespace

std::vector<double> bspline_coefficients(const double* image, int32_t rows, int32_t cols) {
    if (rows <= 0 || cols <= 0) return {};
    std::vector<double> c(image, image + static_cast<std::size_t>(rows) * cols);
    double* data = c.data();
    // Along x (columns side by side), then along y (rows in groups).
    const int32_t blocks = (cols + kColumnBlock - 1) / kColumnBlock;
    const int32_t groups = (rows + kRowGroup - 1) / kRowGroup;
#pragma omp parallel
    {
#pragma omp for schedule(static)
        for (int32_t b = 0; b < blocks; ++b)
            prefilter_columns(data, cols, data, cols, rows, b * kColumnBlock, std::min(cols, (b + 1) * kColumnBlock));
        if (cols >= 2) {
            std::unique_ptr<double[]> lanes(new double[static_cast<std::size_t>(cols) * kRowGroup]);
#pragma omp for schedule(static)
            for (int32_t g = 0; g < groups; ++g) {
                double* rows_of_group[kRowGroup];
                const int32_t count = std::min(kRowGroup, rows - g * kRowGroup);
                for (int32_t k = 0; k < count; ++k)
                    rows_of_group[k] = data + static_cast<std::ptrdiff_t>(g * kRowGroup + k) * cols;
                prefilter_row_group(rows_of_group, rows_of_group, count, cols, lanes.get());
            }
        }
    }
    return c;
}

void bspline_coefficient_table(double* table, const double* image, int32_t rows, int32_t cols) {
    if (rows <= 0 || cols <= 0) return;
    const bool interior = rows >= 5 && cols >= 5;
    const auto size = static_cast<std::size_t>(rows) * cols;
    const bool stream = 128.0 * static_cast<double>(size) > kStreamBytes &&
                        reinterpret_cast<std::uintptr_t>(table) % 16 == 0;
    const int32_t blocks = (cols + kColumnBlock - 1) / kColumnBlock;
#pragma omp parallel
    {
        // The coefficients along x, each row at the start of its table row
        // (the table has room for sixteen images): no image-sized scratch.
        if (interior) {
#pragma omp for schedule(static)
            for (int32_t b = 0; b < blocks; ++b)
                prefilter_columns(image, cols, table, 16 * static_cast<std::ptrdiff_t>(cols), rows, b * kColumnBlock,
                                  std::min(cols, (b + 1) * kColumnBlock));
        }
        const Band band = band_of_thread(rows);
        TableBand writer(table, 0, nullptr, rows, cols, band.x0, band.x1, stream);
        writer.keep_neighbours();
#pragma omp barrier
        writer.write_rows();
        // Streamed stores are weakly ordered: complete them before the
        // table is handed back (and read by other threads).
        if (stream) _mm_sfence();
    }
}

void bspline_table_rows(double* table_rows, const double* column_rows, int32_t first, int32_t rows, int32_t cols,
                        int32_t x0, int32_t x1) {
    if (rows <= 0 || cols <= 0 || x0 >= x1) return;
    // TableBand reads coefficient row r at source + r cols.
    const double* source = column_rows - static_cast<std::ptrdiff_t>(first) * cols;
#pragma omp parallel
    {
        const int64_t threads = omp_get_num_threads(), thread = omp_get_thread_num();
        const auto b0 = static_cast<int32_t>(x0 + (x1 - x0) * thread / threads);
        const auto b1 = static_cast<int32_t>(x0 + (x1 - x0) * (thread + 1) / threads);
        if (b0 < b1) TableBand(table_rows, x0, source, rows, cols, b0, b1, false).write_rows();
    }
}

namespace {

// The recursions along x of prefilter_lines, one row of samples at a time
// across columns y0 .. y1 - 1 (each column's operations as in that
// function, in its order).
struct ColumnSteps {
    const double* image;
    int32_t rows, cols, y0, y1;

    const double* in(int32_t k) const { return image + static_cast<std::ptrdiff_t>(k) * cols; }
    // The causal start (row 0 of the causal pass) into d.
    void start(double* d) const {
        static const PolePowers powers;
        const int32_t n = rows, terms = n > kExactStartLimit ? kExactStartLimit : 2 * n - 2;
        for (int32_t y = y0; y < y1; ++y) {
            double sum = 0.0;
            for (int32_t k = 0; k < terms; ++k) {
                const int32_t m = k < n ? k : terms - k;
                sum += powers.p[k] * (in(m)[y] * kGain);
            }
            if (n <= kExactStartLimit) sum = sum / (1.0 - powers.p[terms]);
            d[y] = sum;
        }
    }
    // Causal row k from row k - 1.
    void causal(int32_t k, const double* before, double* d) const {
        const double* a = in(k);
        for (int32_t y = y0; y < y1; ++y) d[y] = a[y] * kGain + kPole * before[y];
    }
    // The anticausal start: row rows - 1 from the causal rows rows - 1, rows - 2.
    void last(const double* causal_last, const double* causal_before, double* d) const {
        const double anti = kPole / (kPole * kPole - 1.0);
        for (int32_t y = y0; y < y1; ++y) d[y] = anti * (causal_last[y] + kPole * causal_before[y]);
    }
    // Row k of the result from row k + 1 of it and row k of the causal pass.
    void backward(const double* next, const double* causal_k, double* d) const {
        for (int32_t y = y0; y < y1; ++y) d[y] = kPole * (next[y] - causal_k[y]);
    }
};

} // namespace

int64_t ColumnCoefficients::checkpoint_count(int32_t rows, int32_t cols) {
    if (rows < 2 || cols <= 0) return 0;
    const int64_t checkpoints = (int64_t{rows} + kColumnCheckpoint - 1) / kColumnCheckpoint;
    return (2 * checkpoints + 2) * cols;
}

ColumnCoefficients::ColumnCoefficients(const double* image, int32_t rows, int32_t cols,
                                       std::vector<double> checkpoints)
    : image_(image), rows_(rows), cols_(cols) {
    const int64_t count = checkpoint_count(rows, cols);
    if (static_cast<int64_t>(checkpoints.size()) != count)
        throw HostError("checkpoints: " + std::to_string(checkpoints.size()) + " values, a " + std::to_string(rows) +
                        " x " + std::to_string(cols) + " image has " + std::to_string(count));
    if (count == 0) return;
    const auto causal = static_cast<std::ptrdiff_t>((count / cols + 2) / 2 * cols);
    result_.assign(checkpoints.begin() + causal, checkpoints.end());
    checkpoints.resize(static_cast<size_t>(causal));
    causal_ = std::move(checkpoints);
}

std::vector<double> ColumnCoefficients::checkpoint_values() const {
    std::vector<double> all(causal_);
    all.insert(all.end(), result_.begin(), result_.end());
    return all;
}

ColumnCoefficients::ColumnCoefficients(const double* image, int32_t rows, int32_t cols, const RowsNeeded& need)
    : image_(image), rows_(rows), cols_(cols) {
    if (rows < 2 || cols <= 0) return;
    const auto width = static_cast<std::size_t>(cols);
    const int32_t checkpoints = (rows + kColumnCheckpoint - 1) / kColumnCheckpoint;
    causal_.assign((static_cast<std::size_t>(checkpoints) + 2) * width, 0.0);
    result_.assign(static_cast<std::size_t>(checkpoints) * width, 0.0);
    const int32_t blocks = (cols + kColumnBlock - 1) / kColumnBlock;
    auto causal_at = [&](std::size_t c) { return causal_.data() + c * width; };
    // A segment of rows (one checkpoint's) at a time, its rows asked for
    // first, each column block on its own columns of the shared rows: every
    // column sees the operations of the whole pass in its order.
    // Forward: the causal pass, its last two rows alternating in `pair`,
    // kept at the checkpoints and at its last two rows.
    std::vector<double> pair(2 * width), next(width);
    auto pair_row = [&](int32_t k) { return pair.data() + static_cast<std::size_t>(k % 2) * width; };
    for (int32_t c = 0; c < checkpoints; ++c) {
        const int32_t s = c * kColumnCheckpoint, e = std::min(rows, s + kColumnCheckpoint);
        // The causal start reads the first min(rows, 40) rows.
        if (need) need(s, c == 0 ? std::max(e, std::min(rows, kExactStartLimit)) : e);
#pragma omp parallel for schedule(static)
        for (int32_t b = 0; b < blocks; ++b) {
            const ColumnSteps step{image, rows, cols, b * kColumnBlock, std::min(cols, (b + 1) * kColumnBlock)};
            for (int32_t k = s; k < e; ++k) {
                if (k == 0)
                    step.start(pair_row(0));
                else
                    step.causal(k, pair_row(k - 1), pair_row(k));
                if (k % kColumnCheckpoint == 0)
                    std::copy(pair_row(k) + step.y0, pair_row(k) + step.y1, causal_at(static_cast<std::size_t>(c)) + step.y0);
            }
        }
    }
    std::copy(pair_row(rows - 2), pair_row(rows - 2) + width, causal_at(static_cast<std::size_t>(checkpoints)));
    std::copy(pair_row(rows - 1), pair_row(rows - 1) + width, causal_at(static_cast<std::size_t>(checkpoints) + 1));
    // Backward, a segment at a time from the last: its causal rows again
    // from its checkpoint, then the result from the row below it (`next`,
    // carried from the segment below).
    const double* last2 = causal_at(static_cast<std::size_t>(checkpoints));
    for (int32_t c = checkpoints - 1; c >= 0; --c) {
        const int32_t s = c * kColumnCheckpoint, e = std::min(rows, s + kColumnCheckpoint);
        if (need) need(s, e);
#pragma omp parallel
        {
        std::vector<double> buffer(static_cast<std::size_t>(e - s) * width);
        auto row = [&](int32_t k) { return buffer.data() + static_cast<std::size_t>(k - s) * width; };
#pragma omp for schedule(static)
        for (int32_t b = 0; b < blocks; ++b) {
            const ColumnSteps step{image, rows, cols, b * kColumnBlock, std::min(cols, (b + 1) * kColumnBlock)};
            std::copy(causal_at(static_cast<std::size_t>(c)) + step.y0, causal_at(static_cast<std::size_t>(c)) + step.y1,
                      row(s) + step.y0);
            for (int32_t k = s + 1; k < e; ++k) step.causal(k, row(k - 1), row(k));
            for (int32_t k = e - 1; k >= s; --k) {
                double* d = row(k);
                if (k == rows - 1)
                    step.last(d, last2, d);
                else
                    step.backward(next.data(), d, d);
                std::copy(d + step.y0, d + step.y1, next.data() + step.y0);
            }
            std::copy(row(s) + step.y0, row(s) + step.y1, result_.data() + static_cast<std::size_t>(c) * width + step.y0);
        }
        }
    }
}

std::pair<int32_t, int32_t> ColumnCoefficients::rows_read(int32_t lo, int32_t hi) const {
    if (rows_ < 2) return {0, std::min(rows_, 1)};
    const int32_t checkpoints = (rows_ + kColumnCheckpoint - 1) / kColumnCheckpoint;
    const int32_t below = (hi + kColumnCheckpoint - 1) / kColumnCheckpoint;
    return {lo / kColumnCheckpoint * kColumnCheckpoint, below < checkpoints ? below * kColumnCheckpoint : rows_};
}

void ColumnCoefficients::rows(int32_t lo, int32_t hi, double* out) const {
    if (lo >= hi || cols_ <= 0) return;
    const auto width = static_cast<std::size_t>(cols_);
    if (rows_ < 2) {
        std::copy(image_, image_ + width, out);
        return;
    }
    const int32_t checkpoints = (rows_ + kColumnCheckpoint - 1) / kColumnCheckpoint;
    // The causal rows from the checkpoint at or above lo to the one below
    // hi (or the last row), then the result back up from there.
    const std::pair<int32_t, int32_t> read = rows_read(lo, hi);
    const int32_t s = read.first, e = read.second;
    const int32_t below = e / kColumnCheckpoint;  // checkpoint index of row e, when e < rows_
    const int32_t blocks = (cols_ + kColumnBlock - 1) / kColumnBlock;
#pragma omp parallel
    {
    std::vector<double> causal(static_cast<std::size_t>(e - s) * width), next(width), d(width);
#pragma omp for schedule(static)
    for (int32_t b = 0; b < blocks; ++b) {
        const ColumnSteps step{image_, rows_, cols_, b * kColumnBlock, std::min(cols_, (b + 1) * kColumnBlock)};
        auto row = [&](int32_t k) { return causal.data() + static_cast<std::size_t>(k - s) * width; };
        const double* start = causal_.data() + static_cast<std::size_t>(s / kColumnCheckpoint) * width;
        std::copy(start + step.y0, start + step.y1, row(s) + step.y0);
        for (int32_t k = s + 1; k < e; ++k) step.causal(k, row(k - 1), row(k));
        if (e < rows_) {
            const double* r = result_.data() + static_cast<std::size_t>(below) * width;
            std::copy(r + step.y0, r + step.y1, next.data() + step.y0);
        }
        const double* last2 = causal_.data() + static_cast<std::size_t>(checkpoints) * width;
        for (int32_t k = e - 1; k >= lo; --k) {
            if (k == rows_ - 1)
                step.last(row(k), last2, d.data());
            else
                step.backward(next.data(), row(k), d.data());
            if (k < hi) std::copy(d.data() + step.y0, d.data() + step.y1, out + static_cast<std::size_t>(k - lo) * width + step.y0);
            std::swap(next, d);
        }
    }
    }
}

void ColumnCoefficients::coefficients(int32_t lo, int32_t hi, double* out) const {
    if (lo >= hi || cols_ <= 0) return;
    rows(lo, hi, out);
    if (cols_ < 2) return;
    const auto width = static_cast<std::size_t>(cols_);
    const int32_t groups = (hi - lo + kRowGroup - 1) / kRowGroup;
#pragma omp parallel
    {
        std::unique_ptr<double[]> lanes(new double[width * kRowGroup]);
#pragma omp for schedule(static)
        for (int32_t g = 0; g < groups; ++g) {
            double* rows_of_group[kRowGroup];
            const int32_t count = std::min(kRowGroup, hi - lo - g * kRowGroup);
            for (int32_t k = 0; k < count; ++k)
                rows_of_group[k] = out + static_cast<std::ptrdiff_t>(g * kRowGroup + k) * cols_;
            prefilter_row_group(rows_of_group, rows_of_group, count, cols_, lanes.get());
        }
    }
}

} // namespace vantrel_host
