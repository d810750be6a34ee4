// Settings records of the host C interface: defaults, limits, validation, mode names.
#include "api_settings.hpp"

#include "api_status.hpp"

#include <cstddef>
#include <cstring>
#include <string>

// These asserts fix the C structs' sizes and offsets so that callers built from the header and
// this library agree on the memory layout.
static_assert(sizeof(vantrel_host_settings) == 64 && offsetof(vantrel_host_settings, prefilter) == 40,
              "vantrel_host_settings: nine int32 then three doubles");
static_assert(sizeof(vantrel_host_limits) == 48 && offsetof(vantrel_host_limits, max_count) == 24,
              "vantrel_host_limits: six int32, two int64, one double");
static_assert(sizeof(vantrel_host_frame_info) == 40, "vantrel_host_frame_info: two int64, two doubles, one int64");
static_assert(sizeof(vantrel_host_frame_report) == 120 && offsetof(vantrel_host_frame_report, reference_frame) == 104,
              "vantrel_host_frame_report: nine int64, four doubles, two int32, one int64");

// The mode numbers are passed straight through by static_cast in both directions, so the header's
// values must match the enum's order.
static_assert(static_cast<int>(vantrel_host::InterpMode::bspline_table) == VANTREL_HOST_BSPLINE_TABLE &&
                  static_cast<int>(vantrel_host::InterpMode::bicubic_table) == VANTREL_HOST_BICUBIC_TABLE &&
                  static_cast<int>(vantrel_host::InterpMode::bicubic_pixel) == VANTREL_HOST_BICUBIC_PIXEL &&
                  static_cast<int>(vantrel_host::InterpMode::bilinear_pixel) == VANTREL_HOST_BILINEAR_PIXEL &&
                  static_cast<int>(vantrel_host::InterpMode::bilinear_table) == VANTREL_HOST_BILINEAR_TABLE,
              "the header's mode numbers are the order of InterpMode");
static_assert(sizeof(vantrel_host_output_options) == 32, "vantrel_host_output_options: two int32, a double, 16 chars");
static_assert(static_cast<int>(vantrel_host::StrainMeasure::logarithmic) == VANTREL_HOST_STRAIN_LOGARITHMIC &&
                  static_cast<int>(vantrel_host::StrainMeasure::engineering) == VANTREL_HOST_STRAIN_ENGINEERING,
              "the header's strain numbers are the order of StrainMeasure");
static_assert(static_cast<int>(vantrel_host::ReferenceMode::automatic) == VANTREL_HOST_REFERENCE_AUTO &&
                  static_cast<int>(vantrel_host::ReferenceMode::incremental) == VANTREL_HOST_REFERENCE_INCREMENTAL,
              "the header's reference numbers are the order of ReferenceMode");

namespace vantrel_host_api {

using vantrel_host::InterpMode;
using vantrel_host::SubsetShape;

InterpMode to_interp_mode(int32_t mode, const char* name) {
    // The range relies on BSPLINE_TABLE and BILINEAR_TABLE being the lowest and highest mode
    // numbers, which the assert above ties to the enum.
    if (mode < VANTREL_HOST_BSPLINE_TABLE || mode > VANTREL_HOST_BILINEAR_TABLE)
        throw ArgumentError(std::string(name) + ": " + std::to_string(mode) + " is not an interpolation mode (0 to 4)");
    return static_cast<InterpMode>(mode);
}

SubsetShape to_subset_shape(int32_t shape, const char* name) {
    if (shape != VANTREL_HOST_SQUARE && shape != VANTREL_HOST_CIRCLE)
        throw ArgumentError(std::string(name) + ": " + std::to_string(shape) +
                            " is not a subset shape (0 square, 1 circle)");
    // A valid shape number is mapped by comparison rather than by cast, so the header's numbers
    // need not match the enum's order.
    return shape == VANTREL_HOST_CIRCLE ? SubsetShape::circle : SubsetShape::square;
}

// shape, mode, chunk_size and reference are checked here because their ranges cannot be held in
// TrackSettings. Sizes, step, radius, threads and the doubles are copied unchecked and left to
// validate_settings.
vantrel_host::TrackSettings to_track_settings(const vantrel_host_settings& c) {
    vantrel_host::TrackSettings s;
    s.shape = to_subset_shape(c.shape, "--shape");
    s.mode = to_interp_mode(c.mode, "--mode");
    if (c.chunk_size < 1)
        throw ArgumentError("chunk_size: " + std::to_string(c.chunk_size) + " is not at least 1");
    s.subset_size = c.subset_size;
    s.step = c.step;
    s.search_radius = c.search_radius;
    s.threads = c.threads;
    s.max_iter = c.max_iter;
    s.chunk_size = c.chunk_size;
    // The reference number must lie from FIXED to AUTO (0 to 2) before it is cast to
    // ReferenceMode.
    if (c.reference < VANTREL_HOST_REFERENCE_FIXED || c.reference > VANTREL_HOST_REFERENCE_AUTO)
        throw ArgumentError("--reference: " + std::to_string(c.reference) +
                            " is not a reference mode (0 fixed, 1 incremental, 2 auto)");
    s.reference = static_cast<vantrel_host::ReferenceMode>(c.reference);
    s.prefilter = c.prefilter;
    s.min_corr = c.min_corr;
    s.tol = c.tol;
    return s;
}

vantrel_host::FieldOptions to_field_options(const vantrel_host_output_options& c) {
    vantrel_host::FieldOptions o;
    o.window.size = c.strain_window;
    if (c.strain < VANTREL_HOST_STRAIN_GREEN_LAGRANGE || c.strain > VANTREL_HOST_STRAIN_LOGARITHMIC)
        throw ArgumentError("--strain: " + std::to_string(c.strain) +
                            " is not a strain measure (0 green-lagrange, 1 engineering, 2 logarithmic)");
    o.measure = static_cast<vantrel_host::StrainMeasure>(c.strain);
    o.unit.scale = c.scale;
    // memchr looks only within the array's own bytes, so an unterminated unit never reads past the
    // struct.
    const char* end = static_cast<const char*>(std::memchr(c.unit, '\0', sizeof c.unit));
    if (end == nullptr) throw ArgumentError("--unit: not NUL-terminated within 16 characters");
    o.unit.name.assign(c.unit, end);
    // A HostError from validation is rethrown as an ArgumentError, so guarded reports invalid
    // argument instead of the caller's host status.
    try {
        vantrel_host::validate_field_options(o);
    } catch (const vantrel_host::HostError& e) {
        throw ArgumentError(e.what());
    }
    return o;
}

} // namespace vantrel_host_api

using namespace vantrel_host_api;

extern "C" {

void vantrel_host_default_settings(vantrel_host_settings* settings) {
    if (settings == nullptr) return;
    // The defaults come from a default-constructed TrackSettings, so the C defaults follow the
    // host layer's.
    const vantrel_host::TrackSettings s;
    settings->subset_size = s.subset_size;
    // Shape is mapped back by comparison, the reverse of to_subset_shape, while mode and reference
    // rely on the asserted enum order.
    settings->shape = s.shape == SubsetShape::circle ? VANTREL_HOST_CIRCLE : VANTREL_HOST_SQUARE;
    settings->step = s.step;
    settings->search_radius = s.search_radius;
    settings->mode = static_cast<int32_t>(s.mode);
    settings->threads = s.threads;
    settings->max_iter = s.max_iter;
    settings->chunk_size = s.chunk_size;
    settings->reference = static_cast<int32_t>(s.reference);
    settings->prefilter = s.prefilter;
    settings->min_corr = s.min_corr;
    settings->tol = s.tol;
}

void vantrel_host_get_limits(vantrel_host_limits* out) {
    if (out == nullptr) return;
    namespace limits = vantrel_host::limits;
    out->max_threads = limits::max_threads;
    out->min_subset_size = limits::min_subset_size;
    out->max_subset_size = limits::max_subset_size;
    out->max_step = limits::max_step;
    out->max_search_radius = limits::max_search_radius;
    out->max_iter = limits::max_iterations;
    out->max_count = limits::max_count;
    out->max_image_pixels = limits::max_image_pixels;
    out->max_prefilter = limits::max_prefilter_sigma;
}

// Any range fault, whether raised here or by validate_settings as a HostError, comes back as
// VANTREL_HOST_INVALID_ARGUMENT.
int32_t vantrel_host_validate_settings(const vantrel_host_settings* settings, int32_t rows, int32_t cols) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(settings, "settings");
        vantrel_host::validate_settings(to_track_settings(*settings), rows, cols);
    });
}

const char* vantrel_host_mode_name(int32_t mode) {
    if (mode < VANTREL_HOST_BSPLINE_TABLE || mode > VANTREL_HOST_BILINEAR_TABLE) return nullptr;
    return vantrel_host::interp_mode_name(static_cast<InterpMode>(mode));
}

// Gives -1 for a NULL name or one that parse_interp_mode does not know, otherwise the mode number.
int32_t vantrel_host_parse_mode(const char* name) {
    if (name == nullptr) return -1;
    const auto mode = vantrel_host::parse_interp_mode(name);
    return mode ? static_cast<int32_t>(*mode) : -1;
}

} // extern "C"
