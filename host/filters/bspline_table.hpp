// Interpolating cubic B-spline of an image, as a per-cell coefficient table
// that the engine's bicubic table mode evaluates (16 doubles per pixel,
// element i + 4j multiplies s^i t^j, s the fraction along x (rows), t along
// y (cols), zero entries within two pixels of every edge).
//
// The spline passes through every pixel value and is C2 across cells. Its
// B-spline coefficients come from the separable recursive prefilter
// (pole z = sqrt(3) - 2, gain 6) run along x and then along y. Boundaries:
// each line is mirrored about its first and last sample (whole-sample
// symmetry, ... s2 s1 | s0 s1 s2 ... s(N-1) | s(N-2) ...), the usual choice
// for this filter; the causal start sums the mirrored line exactly for short
// lines and to below double rounding for lines longer than 40 samples.
// Cells outside the border band only read coefficients inside the image, so
// no further extension is needed.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vantrel_host {

// B-spline coefficients c of `image` (rows x cols, row-major): the image is
// sum over k, l of c(k, l) * B3(x - k) * B3(y - l) at every pixel (x, y).
// Lines of one sample are copied unchanged. Parallel and vectorised like the
// table, with the same bits whatever the thread count.
std::vector<double> bspline_coefficients(const double* image, int32_t rows, int32_t cols);

// Writes 16 * rows * cols doubles into `table`: the power-basis coefficients
// of the B-spline on the cell whose origin is each pixel, zeros in the
// two-pixel border band. Element 0 of an entry is the pixel value (to
// rounding), which is what the engine's integer search reads.
// Runs in parallel (columns in blocks, then bands of rows) with the OpenMP
// thread count in effect, vectorised across independent lines and cells;
// the result does not depend on that count or the vector width. The table
// is its own scratch (`image` must not overlap it), and a table larger than
// 64 MB is written past the caches.
void bspline_coefficient_table(double* table, const double* image, int32_t rows, int32_t cols);

// The same table a band of rows at a time, for images whose whole table
// would not fit in memory. ColumnCoefficients holds the image prefiltered
// along x (the first half of the prefilter, the only part that runs down
// whole columns) as checkpoint rows, one in kColumnCheckpoint, and makes
// any run of its rows again from the image; bspline_table_rows writes
// table rows x0 .. x1 - 1 from them into table_rows (16 * (x1 - x0) * cols
// doubles, row x0 first). Every row has the bits bspline_coefficient_table
// gives it, whatever the band and the thread count: the recursions along x
// continue from the checkpoints with the operations of the whole pass, the
// second half of the prefilter runs within rows, and the cells of row x
// read coefficient rows x - 1 .. x + 2 only.
class ColumnCoefficients {
public:
    static constexpr int32_t kColumnCheckpoint = 64;

    // Called with (lo, hi) before image rows lo .. hi - 1 are read: an
    // image made a band of rows at a time makes them readable there.
    using RowsNeeded = std::function<void(int32_t, int32_t)>;

    ColumnCoefficients() = default;
    // Reads `image` now and in every rows() call: it must outlive them.
    // The image is read down its columns a checkpoint's 64 rows at a time,
    // `need` told of each run of rows first.
    ColumnCoefficients(const double* image, int32_t rows, int32_t cols, const RowsNeeded& need = {});
    // The checkpoints made from another copy of the image (checkpoint_values()
    // of a ColumnCoefficients over the same rows and cols): rows() then
    // reads only the image rows that rows_read names. HostError when the
    // count does not fit the shape.
    ColumnCoefficients(const double* image, int32_t rows, int32_t cols, std::vector<double> checkpoints);
    // Everything the constructor read the whole image for, as one array
    // (checkpoint_count(rows, cols) doubles).
    std::vector<double> checkpoint_values() const;
    static int64_t checkpoint_count(int32_t rows, int32_t cols);

    // Rows lo .. hi - 1 (0 <= lo < hi <= rows) into out, row lo first.
    void rows(int32_t lo, int32_t hi, double* out) const;
    // The image rows (first, end) that rows(lo, hi) and coefficients(lo, hi) read.
    std::pair<int32_t, int32_t> rows_read(int32_t lo, int32_t hi) const;
    // The same rows with the second half of the prefilter run along them:
    // rows lo .. hi - 1 of bspline_coefficients, with its bits.
    void coefficients(int32_t lo, int32_t hi, double* out) const;

private:
    const double* image_ = nullptr;
    int32_t rows_ = 0, cols_ = 0;
    std::vector<double> causal_;   // the causal pass at every checkpoint row, then at rows - 2 and rows - 1
    std::vector<double> result_;   // the finished coefficients at every checkpoint row
};

// Table rows x0 .. x1 - 1 from the coefficients along x of rows
// max(0, x0 - 1) .. min(rows, x1 + 2) - 1, given from row `first` on.
void bspline_table_rows(double* table_rows, const double* column_rows, int32_t first, int32_t rows, int32_t cols,
                        int32_t x0, int32_t x1);

// The rows of coefficients along x that table rows x0 .. x1 - 1 read.
inline int32_t bspline_rows_read_first(int32_t x0) { return x0 > 0 ? x0 - 1 : 0; }
inline int32_t bspline_rows_read_end(int32_t x1, int32_t rows) { return x1 + 2 < rows ? x1 + 2 : rows; }

} // namespace vantrel_host
