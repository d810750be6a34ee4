/*
 * vantrel_host.h - public C interface of libvantrel_host, the preparation
 * layer that the `vantrel` command-line tool and the Python package share.
 *
 * It does everything a host does around a vantrel call: reading image files,
 * point grids, subset and search offsets, reference statistics, the deformed
 * input of each interpolation mode (the library table, B-spline tables, the
 * bilinear table), the Gaussian pre-filter, Green-Lagrange strains, and a
 * tracker that carries points from a reference image through a sequence,
 * exactly as `vantrel track` does.
 *
 * Conventions
 *   - Images are row-major doubles, rows x cols; pixel (x, y) is element
 *     x*cols + y (x the row, y the column), as in vantrel.h.
 *   - Points are int32 pairs (x, y), n points in 2*n int32.
 *   - Every function that can fail returns 0 on success and a non-zero
 *     status otherwise, after which vantrel_host_last_error() gives a one-line
 *     message naming the argument at fault. Arguments are checked before
 *     anything is read or written: a NULL pointer, a negative or oversized
 *     count, a buffer too small for the result (capacity in elements) are
 *     errors, never a crash. Outputs are written only on success. An array
 *     argument that holds no elements (a count of 0) may be NULL.
 *   - Functions that return a list of unknown length take (out, capacity,
 *     count): *count always receives the length; with out == NULL only the
 *     length is computed, and a capacity below the length is an error.
 *     The capacity counts elements of out's type (int32 for points: two
 *     per point), the length counts points or offsets.
 *   - threads: 0 means all cores, 1 .. 1024 that many; any other count is
 *     an invalid argument. Results never depend on the thread count.
 *   - Every range an entry checks is one of vantrel_host_get_limits().
 */
#ifndef VANTREL_HOST_H
#define VANTREL_HOST_H

#include <stdint.h>

#include "vantrel.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VANTREL_HOST_BUILDING_LIBRARY)
#define VANTREL_HOST_API __attribute__((visibility("default")))
#else
#define VANTREL_HOST_API
#endif

/* Status codes. */
#define VANTREL_HOST_OK 0
#define VANTREL_HOST_INVALID_ARGUMENT 1 /* a value out of range, a NULL pointer, a short buffer */
#define VANTREL_HOST_IO_ERROR 2         /* a file that cannot be read or written */
#define VANTREL_HOST_OUT_OF_MEMORY 3

/* Subset shapes. */
#define VANTREL_HOST_SQUARE 0
#define VANTREL_HOST_CIRCLE 1

/* Interpolation modes (the deformed input the engine reads). */
#define VANTREL_HOST_BSPLINE_TABLE 0
#define VANTREL_HOST_BICUBIC_TABLE 1
#define VANTREL_HOST_BICUBIC_PIXEL 2
#define VANTREL_HOST_BILINEAR_PIXEL 3
#define VANTREL_HOST_BILINEAR_TABLE 4

/* What became of a point in a frame (vantrel_host_status_name gives
 * "valid", "lost:edge", "lost:correlation", "lost:texture", "lost:outlier",
 * "lost:no-start", "lost:mask"). */
#define VANTREL_HOST_VALID 0
#define VANTREL_HOST_LOST_EDGE 1        /* its subset would leave the image */
#define VANTREL_HOST_LOST_CORRELATION 2 /* correlation below min_corr, or far below what the noise explains */
#define VANTREL_HOST_LOST_TEXTURE 3     /* too little texture in its reference subset */
#define VANTREL_HOST_LOST_OUTLIER 4     /* disagrees with its neighbours */
#define VANTREL_HOST_LOST_NO_START 5    /* no accepted neighbour or seed to start from */
#define VANTREL_HOST_LOST_MASK 6        /* less than half of its subset inside the mask */
#define VANTREL_HOST_STATUS_COUNT 7

/* Reference modes: which image a frame is measured against (displacements
 * are always from the reference image; see the README). */
#define VANTREL_HOST_REFERENCE_FIXED 0
#define VANTREL_HOST_REFERENCE_INCREMENTAL 1
#define VANTREL_HOST_REFERENCE_AUTO 2

/* Everything that shapes a run. vantrel_host_default_settings gives the
 * tool's defaults. Nine int32 then three doubles (64 bytes). */
typedef struct vantrel_host_settings {
    int32_t subset_size;   /* odd, 3 .. 1001 */
    int32_t shape;         /* VANTREL_HOST_SQUARE or VANTREL_HOST_CIRCLE */
    int32_t step;          /* grid spacing, 1 .. 100000 */
    int32_t search_radius; /* search offsets -r .. r along both axes, 0 .. 200 */
    int32_t mode;          /* VANTREL_HOST_*_TABLE / *_PIXEL */
    int32_t threads;       /* 0: all cores, up to 1024 */
    int32_t max_iter;      /* 1 .. 10000 */
    int32_t chunk_size;    /* points per scheduling chunk, >= 1 */
    int32_t reference;     /* VANTREL_HOST_REFERENCE_FIXED, _INCREMENTAL or _AUTO */
    double prefilter;      /* Gaussian sigma in pixels for both images, 0 (off) .. 10 */
    double min_corr;       /* -1 .. 1: correlation below this marks a point lost */
    double tol;            /* > 0: update norm that ends the refinement */
} vantrel_host_settings;

/* The ranges every entry checks its arguments against; the tool and the
 * Python package take theirs from the same place. Six int32, two int64,
 * one double (48 bytes). */
typedef struct vantrel_host_limits {
    int32_t max_threads;       /* 1024 (0 means all cores) */
    int32_t min_subset_size;   /* 3; subset sizes are odd */
    int32_t max_subset_size;   /* 1001 */
    int32_t max_step;          /* 100000 (grid spacing, from 1) */
    int32_t max_search_radius; /* 200 (from 0) */
    int32_t max_iter;          /* 10000 (from 1) */
    int64_t max_count;         /* 2^31 - 1: points, offsets or elements of one array argument */
    int64_t max_image_pixels;  /* 2^31 - 1: pixels of an image file */
    double max_prefilter;      /* 10: Gaussian sigma in pixels (from 0, off) */
} vantrel_host_limits;

/* What one tracked frame reports besides its records. */
typedef struct vantrel_host_frame_info {
    int64_t valid_count;    /* points valid after this frame */
    int64_t left_image;     /* lost in this frame: search window off the image */
    double prepare_seconds; /* pre-filter and deformed input */
    double track_seconds;   /* the vantrel call */
    int64_t engine_lines;   /* diagnostic lines the engine printed during the call */
} vantrel_host_frame_info;

/* What one tracked frame reports, with the points per status. */
typedef struct vantrel_host_frame_report {
    int64_t valid_count;
    int64_t status_count[8];   /* points per status, indexed by VANTREL_HOST_VALID .. _LOST_MASK */
    double noise;              /* estimated image noise, grey levels, as the engine sees the images */
    double prepare_seconds;    /* pre-filter, resampling and deformed input */
    double start_seconds;      /* the first stage (seeds), 0 when the prior sufficed */
    double track_seconds;      /* engine calls, growth and checks */
    int32_t reference_frame;   /* 0: measured against the reference image */
    int32_t first_stage;       /* 1 when the seeds were searched in this frame */
    int64_t engine_lines;      /* diagnostic lines the engine printed during the frame */
} vantrel_host_frame_report;

/* The message of the last failure on the calling thread ("" when none);
 * a successful call leaves it as it was. */
VANTREL_HOST_API const char *vantrel_host_last_error(void);

VANTREL_HOST_API void vantrel_host_default_settings(vantrel_host_settings *settings);
VANTREL_HOST_API void vantrel_host_get_limits(vantrel_host_limits *limits);

/* Checks every field; with rows, cols > 0 also that the subset plus the
 * search area fits the image. Messages name the tool's option (--subset ...). */
VANTREL_HOST_API int32_t vantrel_host_validate_settings(const vantrel_host_settings *settings,
                                                        int32_t rows, int32_t cols);

/* "bspline-table", "bicubic-table", "bicubic-pixel", "bilinear-pixel",
 * "bilinear-table"; NULL for an unknown mode. parse returns -1 for an
 * unknown name. */
VANTREL_HOST_API const char *vantrel_host_mode_name(int32_t mode);
VANTREL_HOST_API int32_t vantrel_host_parse_mode(const char *name);

/* Size and bit depth (8 or 16) of a PNG or TIFF file, from its header. */
VANTREL_HOST_API int32_t vantrel_host_image_info(const char *path, int32_t *rows, int32_t *cols,
                                                 int32_t *bit_depth);
/* Reads a PNG or TIFF file as gray values on the file's own scale (colour
 * as luma) into pixels (capacity doubles, at least rows*cols). */
VANTREL_HOST_API int32_t vantrel_host_read_image(const char *path, double *pixels, int64_t capacity,
                                                 int32_t *rows, int32_t *cols);

/* Grid nodes every step pixels over the region roi = {x0, y0, x1, y1}
 * (half-open, NULL: the whole image), centred in it, kept where mask
 * (rows*cols bytes, NULL: none) is non-zero; row by row. */
VANTREL_HOST_API int32_t vantrel_host_grid(int32_t rows, int32_t cols, int32_t step, const int32_t *roi,
                                           const uint8_t *mask, int32_t *points, int64_t capacity,
                                           int64_t *count);

/* Offsets of a size x size subset of the given shape, dx outer, dy inner:
 * the order of every sum over the subset. */
VANTREL_HOST_API int32_t vantrel_host_subset_offsets(int32_t size, int32_t shape, pixel_offset *offsets,
                                                     int64_t capacity, int64_t *count);

/* The (2r+1)^2 search offsets, nearest first (ties: smaller dx, then dy). */
VANTREL_HOST_API int32_t vantrel_host_search_offsets(int32_t radius, pixel_offset *offsets, int64_t capacity,
                                                     int64_t *count);

/* Nine doubles per point (elements 7 and 8: deviation norm and mean of the
 * point's reference subset, the rest zero). Every subset must lie inside
 * the image. */
VANTREL_HOST_API int32_t vantrel_host_reference_stats(const double *image, int32_t rows, int32_t cols,
                                                      const int32_t *points, int64_t num_points,
                                                      const pixel_offset *subset, int64_t num_subset,
                                                      double *stats);

/* The deformed input of a mode: data receives rows*cols*coef_stride doubles
 * (NULL: only form[] is filled), form[0..2] = coef_stride, interp_kind,
 * image_form, the three settings vantrel needs for it. */
VANTREL_HOST_API int32_t vantrel_host_deformed_input(const double *image, int32_t rows, int32_t cols,
                                                     int32_t mode, int32_t threads, double *data,
                                                     int64_t capacity, int32_t *form);

/* The library's bicubic table (interpolate_frame_cubic) and the
 * interpolating B-spline table, 16*rows*cols doubles each. */
VANTREL_HOST_API int32_t vantrel_host_library_table(const double *image, int32_t rows, int32_t cols,
                                                    int32_t threads, double *table);
VANTREL_HOST_API int32_t vantrel_host_bspline_table(const double *image, int32_t rows, int32_t cols,
                                                    int32_t threads, double *table);

/* Gaussian pre-filter of standard deviation sigma (0 .. 10 px; 0 copies). */
VANTREL_HOST_API int32_t vantrel_host_gaussian_prefilter(const double *image, int32_t rows, int32_t cols,
                                                         double sigma, int32_t threads, double *out);

/* Green-Lagrange strains Exx, Eyy, Exy (three doubles per point) from
 * point_result records (seven doubles per point); a record holding the
 * invalid marker gives three NaN. */
VANTREL_HOST_API int32_t vantrel_host_green_lagrange(const double *records, int64_t num_points,
                                                     double *strains);

/* How the outputs show a frame: the strain window (pixels across, a plane
 * fitted to the valid points' displacements within it; 0 or 1: each point's
 * own subset gradient; VANTREL_HOST_STRAIN_WINDOW_AUTO: each point's own
 * window, the largest of 1 to 6 grid spacings from it that the field's
 * curvature allows), the strain measure (VANTREL_HOST_STRAIN_*), and the
 * length unit of positions and displacements: `scale` units per pixel, named
 * `unit` (NUL-terminated, letters, digits and '_' only, 1 to 15 of them). Two
 * int32, a double, 16 chars (32 bytes). */
#define VANTREL_HOST_STRAIN_WINDOW_AUTO (-1)
#define VANTREL_HOST_STRAIN_GREEN_LAGRANGE 0
#define VANTREL_HOST_STRAIN_ENGINEERING 1
#define VANTREL_HOST_STRAIN_LOGARITHMIC 2
typedef struct vantrel_host_output_options {
    int32_t strain_window; /* 0 .. 100001, or VANTREL_HOST_STRAIN_WINDOW_AUTO */
    int32_t strain;        /* VANTREL_HOST_STRAIN_* */
    double scale;          /* > 0 */
    char unit[16];
} vantrel_host_output_options;

/* The tool's: an 81 px window, Green-Lagrange, pixels. */
VANTREL_HOST_API void vantrel_host_default_output_options(vantrel_host_output_options *options);

/* A frame's fields in image axes (X the column index, to the right; Y the
 * row index, down; u along X, v along Y) and the options' unit, from the
 * tracker's records (7*n), statuses (n) and uncertainties (n doubles, px;
 * may be NULL): VANTREL_HOST_FIELD_COUNT doubles per point, in the order X,
 * Y, u, v, du_dX, du_dY, dv_dX, dv_dY, exx, eyy, exy, e1, e2, angle (of e1
 * from X, rad), von_mises, corr, uncertainty; NaN where a point has none. */
#define VANTREL_HOST_FIELD_COUNT 17
VANTREL_HOST_API int32_t vantrel_host_frame_fields(const int32_t *points, int64_t num_points, const double *records,
                                                   const uint8_t *status, const double *uncertainty,
                                                   const vantrel_host_output_options *options, double *fields);

/* A frame's table exactly as the tool writes it (README, "What --out DIR
 * holds"), frame numbered from 1, reference the frame it was measured
 * against (0: the reference image); written atomically. */
VANTREL_HOST_API int32_t vantrel_host_write_frame_table(const char *path, int64_t frame, const int32_t *points,
                                                        int64_t num_points, const double *records,
                                                        const uint8_t *status, const double *uncertainty,
                                                        int32_t reference, const vantrel_host_output_options *options);

/* The frame's VTK XML file, as the tool writes it: stem + ".vts" (points on
 * a lattice) or ".vtp" (any other points); *structured (may be NULL)
 * receives 1 for .vts, 0 for .vtp. */
VANTREL_HOST_API int32_t vantrel_host_write_frame_vtk(const char *stem, const int32_t *points, int64_t num_points,
                                                      const double *records, const uint8_t *status,
                                                      const double *uncertainty, int32_t reference,
                                                      const vantrel_host_output_options *options, int32_t *structured);

/* A .pvd time series: count entries, times[k] and files[k] (paths relative
 * to the .pvd). */
VANTREL_HOST_API int32_t vantrel_host_write_series_pvd(const char *path, int64_t count, const double *times,
                                                       const char *const *files);

/* The name of a status; NULL for an unknown value. */
VANTREL_HOST_API const char *vantrel_host_status_name(int32_t status);

/*
 * Memory. A tracker works to a memory aim: it makes the deformed image's
 * input table (128 bytes per pixel in the table modes) a block of rows at a
 * time and gives blocks back so that everything it keeps stays near the
 * aim, 1 GiB by default; the results do not depend on the aim. A smaller
 * budget in the environment variable VANTREL_MEMORY_BUDGET (bytes, or a
 * number with K, M, G or T: 512M, 1.5G) or less available memory
 * (MemAvailable) lowers the aim. Before a tracker or a deformed input is
 * made, what it will allocate is estimated from the image size, the mode,
 * the settings and the aim (32 bytes per pixel besides the table, the table
 * whole or in blocks, and what each point and each thread needs), and the
 * call fails with VANTREL_HOST_OUT_OF_MEMORY, saying how much it needs and
 * what to change, when that is more than the budget or the available
 * memory.
 */

/* A memory aim: bytes (at least 1), VANTREL_HOST_MEMORY_WHOLE_TABLE (no aim:
 * the whole table is made) or VANTREL_HOST_MEMORY_DEFAULT (1 GiB). */
#define VANTREL_HOST_MEMORY_WHOLE_TABLE 0
#define VANTREL_HOST_MEMORY_DEFAULT (-1)

/* A size as the tool's --memory reads it: bytes, or a number with K, M, G or
 * T (powers of 1024, optionally followed by B or iB), such as 512M or 1.5G;
 * "0" is 0. VANTREL_HOST_INVALID_ARGUMENT for anything else. */
VANTREL_HOST_API int32_t vantrel_host_parse_size(const char *text, int64_t *bytes);

/* The estimate for a tracker over rows x cols images tracking num_points
 * candidates, in *bytes; VANTREL_HOST_OUT_OF_MEMORY (with *bytes set) when
 * it does not fit. Lets a caller refuse a run before reading its images.
 * The first form is the second with VANTREL_HOST_MEMORY_DEFAULT. */
VANTREL_HOST_API int32_t vantrel_host_run_memory(int32_t rows, int32_t cols, const vantrel_host_settings *settings,
                                                 int64_t num_points, int64_t *bytes);
VANTREL_HOST_API int32_t vantrel_host_run_memory_aimed(int32_t rows, int32_t cols,
                                                       const vantrel_host_settings *settings, int64_t memory,
                                                       int64_t num_points, int64_t *bytes);

/*
 * The tracker: a fixed set of points carried from a reference image through
 * a sequence, exactly as `vantrel track` does (first stage, seed-and-grow,
 * checks; see the README). Candidates whose reference subset lies too near
 * the edges to be tracked even without motion are dropped at creation. The
 * state is the prior of the next frame: seven doubles per kept point, each
 * point's last good point_result record, the invalid marker where none is
 * known (at creation: every point, so the first frame runs the first
 * stage). A tracker is used by one thread at a time.
 */
typedef struct vantrel_host_tracker vantrel_host_tracker;

VANTREL_HOST_API int32_t vantrel_host_tracker_create(const double *reference, int32_t rows, int32_t cols,
                                                     const int32_t *candidates, int64_t num_candidates,
                                                     const vantrel_host_settings *settings,
                                                     vantrel_host_tracker **tracker);
/* The same with a mask (rows*cols bytes, non-zero inside; NULL: none):
 * subsets use only the pixels inside it. */
VANTREL_HOST_API int32_t vantrel_host_tracker_create_masked(const double *reference, int32_t rows, int32_t cols,
                                                            const int32_t *candidates, int64_t num_candidates,
                                                            const vantrel_host_settings *settings,
                                                            const uint8_t *mask, vantrel_host_tracker **tracker);
/* The same with a memory aim (see Memory above; the two forms above use
 * VANTREL_HOST_MEMORY_DEFAULT). */
VANTREL_HOST_API int32_t vantrel_host_tracker_create_aimed(const double *reference, int32_t rows, int32_t cols,
                                                           const int32_t *candidates, int64_t num_candidates,
                                                           const vantrel_host_settings *settings,
                                                           const uint8_t *mask, int64_t memory,
                                                           vantrel_host_tracker **tracker);
VANTREL_HOST_API void vantrel_host_tracker_destroy(vantrel_host_tracker *tracker);
/* -1 for a NULL tracker. */
VANTREL_HOST_API int64_t vantrel_host_tracker_num_points(const vantrel_host_tracker *tracker);
/* The kept points (2*n int32), and per candidate 1 kept / 0 dropped. */
VANTREL_HOST_API int32_t vantrel_host_tracker_points(const vantrel_host_tracker *tracker, int32_t *points,
                                                     uint8_t *kept);
VANTREL_HOST_API int32_t vantrel_host_tracker_get_state(const vantrel_host_tracker *tracker, double *records);
VANTREL_HOST_API int32_t vantrel_host_tracker_set_state(vantrel_host_tracker *tracker, const double *records);
/* Tracks into the next image (same size as the reference): records (7*n) and
 * valid (n bytes) receive the frame's result, info (may be NULL) its report.
 * The engine's diagnostic lines ("main 95, 30,  490, ..." when a sample
 * leaves the margin) do not reach standard output: they are taken off file
 * descriptor 1 during the call, counted in info->engine_lines and kept for
 * vantrel_host_tracker_engine_output. File descriptor 1 belongs to the whole
 * process, so calls of every tracker take turns for that moment (a
 * process-wide lock); what other threads write to standard output meanwhile
 * is passed on to it when the call ends. */
VANTREL_HOST_API int32_t vantrel_host_tracker_track(vantrel_host_tracker *tracker, const double *deformed,
                                                    int32_t rows, int32_t cols, double *records,
                                                    uint8_t *valid, vantrel_host_frame_info *info);
/* The same with every point's status (n bytes, VANTREL_HOST_VALID ...) and
 * predicted random error in px (n doubles, NaN for a lost point; may be
 * NULL), and the frame's report (may be NULL). */
VANTREL_HOST_API int32_t vantrel_host_tracker_track_frame(vantrel_host_tracker *tracker, const double *deformed,
                                                          int32_t rows, int32_t cols, double *records,
                                                          uint8_t *status, double *uncertainty,
                                                          vantrel_host_frame_report *report);
/* The engine's lines of the tracker's last track call, as printed, in the
 * (out, capacity, count) manner: *length receives their byte count; text
 * (NULL: only the length) receives them and a terminating NUL, so capacity
 * must exceed the length. */
VANTREL_HOST_API int32_t vantrel_host_tracker_engine_output(const vantrel_host_tracker *tracker, char *text,
                                                            int64_t capacity, int64_t *length);

/*
 * Split runs: one large pair tracked by several processes. The driver's
 * tracker (made from the reference file, frames given as files) runs the
 * first stage, the growth and the checks, and hands each wave of a frame
 * seen as it is to a runner; the runner shares the wave out to band
 * engines, processes that read only the rows of the files their points
 * need, and gives back their records. Every record has the bits the
 * tracker computes itself. The B-spline table mode, no mask, the fixed
 * reference only.
 */
/* The tracker from the reference file's samples (smoothed a block of rows at
 * a time where they are read, as the tool holds them). */
VANTREL_HOST_API int32_t vantrel_host_tracker_create_from_file(const char *path, const int32_t *candidates,
                                                               int64_t num_candidates,
                                                               const vantrel_host_settings *settings,
                                                               int64_t memory, vantrel_host_tracker **tracker);
/* vantrel_host_tracker_track_frame with the frame read from a file. */
VANTREL_HOST_API int32_t vantrel_host_tracker_track_file(vantrel_host_tracker *tracker, const char *path,
                                                         double *records, uint8_t *status, double *uncertainty,
                                                         vantrel_host_frame_report *report);
/* A wave: count points (indices into the tracker's points) each with a start
 * (ux, uy): the runner fills records (7 per point, a band engine's) and
 * off_image (1 per point), and returns 0, or non-zero when it failed (the
 * track call then fails). */
typedef int32_t (*vantrel_host_wave_runner)(void *user, const int32_t *which, const double *starts, int64_t count,
                                            double *records, uint8_t *off_image);
/* Hands the waves to runner (NULL: the tracker runs them itself again). */
VANTREL_HOST_API int32_t vantrel_host_tracker_run_waves_with(vantrel_host_tracker *tracker,
                                                             vantrel_host_wave_runner runner, void *user);
/* From the runner: serial (may be NULL) counts the frame inputs made so far
 * (a new serial: band engines need the new input), checkpoints (NULL: only
 * the count) receives the input's *count doubles for
 * vantrel_host_band_engine_set_frame. */
VANTREL_HOST_API int32_t vantrel_host_tracker_wave_input(const vantrel_host_tracker *tracker, int64_t *serial,
                                                         double *checkpoints, int64_t capacity, int64_t *count);
/* Per kept point its reference subset's deviation norm and mean (2*n). */
VANTREL_HOST_API int32_t vantrel_host_tracker_reference_stats(const vantrel_host_tracker *tracker, double *stats);

typedef struct vantrel_host_band_engine vantrel_host_band_engine;
/* A band engine over the reference file (TIFF strips are read as needed,
 * other files whole), with the driver's settings and a memory aim (-1: the
 * settings' default). */
VANTREL_HOST_API int32_t vantrel_host_band_engine_create(const char *reference_path,
                                                         const vantrel_host_settings *settings, int64_t memory,
                                                         vantrel_host_band_engine **engine);
VANTREL_HOST_API void vantrel_host_band_engine_destroy(vantrel_host_band_engine *engine);
/* The frame file the next calls track into, with the driver's checkpoints. */
VANTREL_HOST_API int32_t vantrel_host_band_engine_set_frame(vantrel_host_band_engine *engine, const char *path,
                                                            const double *checkpoints, int64_t count);
/* count points (x, y int32 pairs), their reference statistics (2 each, from
 * vantrel_host_tracker_reference_stats) and starts (2 each): records (7
 * each) and off_image (1 each), as the runner gives them back. */
VANTREL_HOST_API int32_t vantrel_host_band_engine_track(vantrel_host_band_engine *engine, const int32_t *points,
                                                        const double *stats, const double *starts, int64_t count,
                                                        double *records, uint8_t *off_image);
/* Rows decoded so far (6 int64): the reference's count, first, end, then
 * the frame's. */
VANTREL_HOST_API int32_t vantrel_host_band_engine_rows_read(const vantrel_host_band_engine *engine, int64_t *rows);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_HOST_H */
