// What the engine reads of an image through the C interface: the deformed
// input of each mode, the two cubic tables and the Gaussian pre-filter.
#include "api_arrays.hpp"
#include "api_settings.hpp"
#include "api_status.hpp"
#include "filters/bspline_table.hpp"
#include "filters/gaussian_prefilter.hpp"
#include "tracking/deformed_input.hpp"
#include "tracking/memory_budget.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>

using namespace vantrel_host_api;

extern "C" {

int32_t vantrel_host_deformed_input(const double* image, int32_t rows, int32_t cols, int32_t mode,
                                    int32_t threads, double* data, int64_t capacity, int32_t* form) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(form, "form");
        const vantrel_host::InterpMode m = to_interp_mode(mode, "mode");
        const int team = resolve_threads(threads);
        // The form depends only on the mode, so a call with data NULL can fill form without any
        // image; needed is counted in doubles, coef_stride of them per pixel, the same unit
        // capacity is checked in.
        const vantrel_host::DeformedInput shape = vantrel_host::deformed_input_form(m);
        const int64_t needed = require_image_size(rows, cols, shape.coef_stride) * shape.coef_stride;
        // With data NULL neither image nor capacity is checked and nothing is allocated; only form
        // is written below.
        if (data != nullptr) {
            require(image, "image");
            require_capacity(capacity, needed, "capacity", "doubles");
            // The memory check comes before prepare_deformed_input allocates the input, so an
            // oversized request fails without making it.
            vantrel_host::require_deformed_input_memory(rows, cols, m, "image");
            const vantrel_host::DeformedInput input =
                vantrel_host::prepare_deformed_input(image_from(image, rows, cols), m, team);
            // The input is built in its own vector and copied afterwards, so data is written only
            // once every check has passed.
            std::copy(input.data.begin(), input.data.end(), data);
        }
        // form is written on both paths, after the copy, so a call that throws earlier leaves it
        // untouched.
        form[0] = shape.coef_stride;
        form[1] = shape.interp_kind;
        form[2] = shape.image_form;
    });
}

int32_t vantrel_host_library_table(const double* image, int32_t rows, int32_t cols, int32_t threads,
                                   double* table) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        // The third argument is 16, the doubles per pixel of the table; there is no capacity
        // argument, so table must hold 16*rows*cols doubles.
        require_image_size(rows, cols, 16);
        const int team = resolve_threads(threads);
        require(image, "image");
        require(table, "table");
        // interpolate_frame_cubic takes its team from the OpenMP count in effect, so the count is
        // set first; it stays set on the calling thread after the call.
        omp_set_num_threads(team);
        interpolate_frame_cubic(table, image, rows, cols);
    });
}

int32_t vantrel_host_bspline_table(const double* image, int32_t rows, int32_t cols, int32_t threads,
                                   double* table) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require_image_size(rows, cols, 16);
        const int team = resolve_threads(threads);
        require(image, "image");
        require(table, "table");
        // Set before the table is built, as for the library table, and likewise left set
        // afterwards.
        omp_set_num_threads(team);
        vantrel_host::bspline_coefficient_table(table, image, rows, cols);
    });
}

int32_t vantrel_host_gaussian_prefilter(const double* image, int32_t rows, int32_t cols, double sigma,
                                        int32_t threads, double* out) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require_image_size(rows, cols);
        const int team = resolve_threads(threads);
        require(image, "image");
        require(out, "out");
        // sigma must pass limits::prefilter_fault before the filter runs; out then receives the
        // rows*cols doubles of the returned vector.
        require_in_range(vantrel_host::limits::prefilter_fault(sigma), "sigma");
        omp_set_num_threads(team);
        const std::vector<double> smoothed = vantrel_host::gaussian_prefilter(image, rows, cols, sigma);
        std::copy(smoothed.begin(), smoothed.end(), out);
    });
}

} // extern "C"
