/*
 * vantrel.h - public C interface of libvantrel and libsorvel.
 *
 * libvantrel exports: vantrel, interpolate2d, interpolate_frame_cubic,
 *                     interpolate_point_cubic, inv36, inv6x6, inv3x3, inv2x3.
 * libsorvel exports:  interpolate2d, interpolate_frame_cubic,
 *                     interpolate_point_cubic (same behaviour as in libvantrel).
 *
 * Conventions shared by every export
 *   - Images are row-major arrays of doubles, rows x cols. Pixel (x, y) is
 *     element x*cols + y: x is the first (slow) index, y the second (fast).
 *   - All memory is owned by the caller. Nothing is validated and no status is
 *     returned; the limits stated below are the caller's duty.
 *   - Arithmetic is IEEE double with every operation rounded on its own and
 *     sums in a fixed order, so results do not depend on the thread count,
 *     the schedule, the compiler or the CPU.
 *   - vantrel and interpolate2d set the calling thread's OpenMP thread count
 *     from their settings and leave it set; interpolate_frame_cubic uses the
 *     count in effect (omp_get_max_threads).
 */
#ifndef VANTREL_H
#define VANTREL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VANTREL_BUILDING_LIBRARY)
#define VANTREL_API __attribute__((visibility("default")))
#else
#define VANTREL_API
#endif

/* Integer offset of a pixel: dx along x (rows), dy along y (cols). */
typedef struct pixel_offset {
    int32_t dx;
    int32_t dy;
} pixel_offset;

/* Sizes of one vantrel call. The first three fields are also the
 * batch_dims of interpolate2d. */
typedef struct problem_dims {
    int32_t rows;               /* image extent along x (first index) */
    int32_t cols;               /* image extent along y (second index, row length) */
    int32_t num_points;         /* entries of point_coords, reference_stats, point_result */
    int32_t num_search_offsets; /* entries of search_offsets */
    int32_t num_subset_pixels;  /* entries of subset_offsets (n) */
} problem_dims;

/* Settings of one vantrel call: seven int32 then two doubles, natural
 * alignment (48 bytes, the doubles at offsets 32 and 40). */
typedef struct correlation_settings {
    int32_t max_iterations; /* iteration cap of the refinement (at least one iteration runs) */
    int32_t num_threads;    /* OpenMP threads and scratch slots; values < 1 act as 1 */
    int32_t chunk_size;     /* dynamic-schedule chunk over the points; values < 1 act as 1 */
    int32_t verbose;        /* non-zero: trace lines for point 0 on thread 0 */
    int32_t coef_stride;    /* doubles per pixel of deformed_image: 1 raw, 16 bicubic table, >= 4 bilinear table */
    int32_t interp_kind;    /* 2: bilinear, anything else: bicubic */
    int32_t image_form;     /* 6: deformed_image holds per-cell numbers, anything else: raw pixels */
    double tolerance;       /* refinement stops when the update norm is below this */
    double min_correlation; /* threshold of the entry gate and of the acceptance test */
} correlation_settings;

/*
 * vantrel - track points from reference_image into deformed_image.
 *
 * reference_image   rows*cols doubles.
 * deformed_image    rows*cols pixels of coef_stride doubles: raw pixels, a
 *                   coefficient table (interpolate_frame_cubic), or the four
 *                   per-cell numbers c0..c3 of the bilinear table mode.
 * point_coords      two doubles per point (x, y); only their truncations
 *                   toward zero (xp, yp) are used.
 * search_offsets    candidate integer displacements, tried in list order.
 * subset_offsets    the subset shape; its order is the order of every sum.
 *                   Both lists must hold at least one entry even when their
 *                   count is 0 (element 0 is read for the extents).
 * reference_stats   nine doubles per point: element 7 the deviation norm and
 *                   element 8 the mean of the point's reference subset.
 * point_result      seven doubles per point, read and written:
 *                   ux, uy, dux_dx, duy_dx, dux_dy, duy_dy, c.
 *                   On entry ux, uy are the starting displacement and c the
 *                   previous correlation (the entry gate). On return every
 *                   record holds the refined parameters and correlation, or
 *                   the invalid marker -1e12 in all seven doubles.
 *
 * A point also gets the invalid marker (no crash, no out-of-bounds read) when:
 * its coordinates or starting displacement do not fit int32 after truncation
 * or their sum overflows; its reference subset leaves reference_image; its
 * six final parameters are not all finite; or the scratch of the call cannot
 * be allocated (then every point). In the bicubic pixel mode a sample at the
 * last position the margin allows (x = rows - 2 or y = cols - 2) never reads
 * past the image.
 *
 * Limits: rows*cols*coef_stride < 2^31.
 */
VANTREL_API void vantrel(const double *reference_image, const double *deformed_image,
                         const double *point_coords, const pixel_offset *search_offsets,
                         const pixel_offset *subset_offsets,
                         const struct problem_dims *problem_dims,
                         const double *reference_stats, double *point_result,
                         const struct correlation_settings *correlation_settings);

/*
 * interpolate_frame_cubic - 16 bicubic coefficients per pixel.
 *
 * coefficient_table receives 16*rows*cols doubles: the entry of pixel (x, y)
 * starts at element 16*(x*cols + y); its element i + 4j multiplies s^i * t^j
 * (s along x, t along y) of the cell whose origin is (x, y). Pixels within two
 * pixels of any edge get 16 zeros. rows <= 0 or cols <= 0 writes nothing.
 * Limit: 16*rows*cols < 2^31.
 */
VANTREL_API void interpolate_frame_cubic(double *coefficient_table, const double *image,
                                         int32_t rows, int32_t cols);

/*
 * interpolate_point_cubic - bicubic value and first derivatives of a raw
 * image at (cell_x + frac_x, cell_y + frac_y). The results are ADDED to
 * *value, *grad_x and *grad_y. Limits: 1 <= cell_x <= rows - 3 and
 * 1 <= cell_y <= cols - 3.
 */
VANTREL_API void interpolate_point_cubic(int32_t cell_x, int32_t cell_y, double frac_x,
                                         double frac_y, const double *image, double *value,
                                         double *grad_x, double *grad_y, int32_t cols);

/*
 * interpolate2d - build the coefficient table of image into coefficient_table
 * (16*rows*cols doubles, caller's scratch; it holds the table on return), then
 * interpolate at num_points positions (x, y) into values.
 * batch_dims: rows, cols, num_points. batch_settings: num_threads, chunk_size
 * (values < 1 act as 1).
 * Positions in the two-pixel border band get 0. A position whose cell lies
 * outside the table (a coordinate negative, x >= rows, y >= cols, or not a
 * number) also gets 0 and reads nothing.
 */
VANTREL_API void interpolate2d(const double *point_coords, double *values,
                               double *coefficient_table, const double *image,
                               const int32_t *batch_dims, const int32_t *batch_settings);

/*
 * inv36, inv6x6 - solve matrix * solution = rhs for six unknowns by Gaussian
 * elimination with partial pivoting. matrix is row-major (element 6*i + j).
 * rhs and matrix are overwritten (reduced right-hand side and upper-triangular
 * factor, +0.0 below the diagonal). The two give bit-identical results.
 * Singular systems give infinities or NaNs.
 */
VANTREL_API void inv36(double *rhs, double *matrix, double *solution);
VANTREL_API void inv6x6(double *rhs, double *matrix, double *solution);

/*
 * inv3x3 - solve a 3x3 system by Cramer's rule (matrix row-major, read only;
 * rhs read only). Writes solution[0..2].
 * inv2x3 - the same, but writes only solution[1] and solution[2];
 * solution[0] is left as it was.
 */
VANTREL_API void inv3x3(const double *matrix, const double *rhs, double *solution);
VANTREL_API void inv2x3(const double *matrix, const double *rhs, double *solution);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_H */
