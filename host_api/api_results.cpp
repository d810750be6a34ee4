// Results through the C interface: strains and the frame table.
#include "api_arrays.hpp"
#include "api_status.hpp"
#include "fields/strain.hpp"
#include "api_settings.hpp"
#include "output/csv_writer.hpp"
#include "output/vtk_writer.hpp"

#include <cstring>
#include <limits>
#include <string>

using namespace vantrel_host_api;

namespace {

// A frame as the C arguments give it, checked.
struct FrameInput {
    // points, frame and options are built together by frame_input so that all three entry points
    // below share the same checks.
    std::vector<vantrel_host::GridPoint> points;
    vantrel_host::FrameResult frame;
    vantrel_host::FieldOptions options;
};

// records holds 7 doubles per point and uncertainty is optional: NULL leaves it empty. Any invalid
// status throws before a FrameResult is returned.
FrameInput frame_input(const int32_t* points, int64_t num_points, const double* records, const uint8_t* status,
                       const double* uncertainty, int32_t reference, const vantrel_host_output_options* options) {
    require_count(num_points, "num_points");
    require(points, "points", num_points);
    require(records, "records", num_points);
    require(status, "status", num_points);
    require(options, "options");
    FrameInput in;
    in.points = points_from(points, num_points);
    in.frame.records.assign(records, records + 7 * num_points);
    if (uncertainty != nullptr) in.frame.uncertainty.assign(uncertainty, uncertainty + num_points);
    for (int64_t i = 0; i < num_points; ++i) {
        // The status bytes are unsigned, so one upper bound covers the whole range 0 to
        // point_status_count - 1.
        if (status[i] >= vantrel_host::point_status_count)
            throw ArgumentError("status: element " + std::to_string(i) + " is " + std::to_string(status[i]) +
                                ", not a status (0 to " + std::to_string(vantrel_host::point_status_count - 1) + ")");
        in.frame.status.push_back(static_cast<vantrel_host::PointStatus>(status[i]));
        // valid is 1 only for VANTREL_HOST_VALID; every other status, even one in range, counts as
        // invalid.
        in.frame.valid.push_back(status[i] == VANTREL_HOST_VALID ? 1 : 0);
    }
    in.frame.reference_frame = reference;
    in.options = to_field_options(*options);
    return in;
}

} // namespace

extern "C" {

// Works straight on the caller's arrays, reading 7 doubles per point and writing 3 strains per
// point as exx, eyy, exy.
int32_t vantrel_host_green_lagrange(const double* records, int64_t num_points, double* strains) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require_count(num_points, "num_points");
        require(records, "records", num_points);
        require(strains, "strains", num_points);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (int64_t i = 0; i < num_points; ++i) {
            const double* r = records + 7 * i;
            double* e = strains + 3 * i;
            // A point whose seventh record element is invalid_marker gets three NaN strains
            // instead of values computed from its record.
            if (r[6] == vantrel_host::invalid_marker) {
                e[0] = e[1] = e[2] = nan;
                continue;
            }
            // Only record elements 2 to 5 feed the strain.
            const vantrel_host::Strain s = vantrel_host::green_lagrange(r[2], r[3], r[4], r[5]);
            e[0] = s.exx;
            e[1] = s.eyy;
            e[2] = s.exy;
        }
    });
}

void vantrel_host_default_output_options(vantrel_host_output_options* options) {
    if (options == nullptr) return;
    *options = vantrel_host_output_options{};
    options->strain_window = vantrel_host::default_strain_window;
    options->strain = VANTREL_HOST_STRAIN_GREEN_LAGRANGE;
    options->scale = 1.0;
    std::strcpy(options->unit, "px");
}

int32_t vantrel_host_frame_fields(const int32_t* points, int64_t num_points, const double* records,
                                  const uint8_t* status, const double* uncertainty,
                                  const vantrel_host_output_options* options, double* fields) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        // Fields need no reference frame, so 0 is passed for it.
        const FrameInput in = frame_input(points, num_points, records, status, uncertainty, 0, options);
        require(fields, "fields", num_points);
        const vantrel_host::FrameFields f = vantrel_host::frame_fields(in.points, in.frame, in.options);
        for (int64_t i = 0; i < num_points; ++i) {
            // This table sets each row's layout: VANTREL_HOST_FIELD_COUNT doubles per point, in
            // this exact order, written row after row into fields.
            const std::vector<double>* columns[VANTREL_HOST_FIELD_COUNT] = {
                &f.X,   &f.Y,   &f.u,  &f.v,  &f.du_dX, &f.du_dY,     &f.dv_dX,       &f.dv_dY,     &f.exx,
                &f.eyy, &f.exy, &f.e1, &f.e2, &f.angle, &f.von_mises, &f.correlation, &f.uncertainty};
            for (int c = 0; c < VANTREL_HOST_FIELD_COUNT; ++c)
                fields[VANTREL_HOST_FIELD_COUNT * i + c] = (*columns[c])[static_cast<size_t>(i)];
        }
    });
}

int32_t vantrel_host_write_frame_table(const char* path, int64_t frame, const int32_t* points, int64_t num_points,
                                       const double* records, const uint8_t* status, const double* uncertainty,
                                       int32_t reference, const vantrel_host_output_options* options) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(path, "path");
        // frame is 1-based; 0 and negatives are refused before any input is read.
        if (frame < 1) throw ArgumentError("frame: " + std::to_string(frame) + " is not at least 1");
        const FrameInput in = frame_input(points, num_points, records, status, uncertainty, reference, options);
        vantrel_host::write_frame_table(path, static_cast<size_t>(frame),
                                        vantrel_host::frame_fields(in.points, in.frame, in.options));
    });
}

int32_t vantrel_host_write_frame_vtk(const char* stem, const int32_t* points, int64_t num_points,
                                     const double* records, const uint8_t* status, const double* uncertainty,
                                     int32_t reference, const vantrel_host_output_options* options,
                                     int32_t* structured) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(stem, "stem");
        const FrameInput in = frame_input(points, num_points, records, status, uncertainty, reference, options);
        const std::string path =
            vantrel_host::write_frame_vtk(stem, vantrel_host::frame_fields(in.points, in.frame, in.options));
        // structured is 1 only when the written path is longer than 4 characters and ends in
        // ".vts" (e.g. "out.vts"); otherwise it is 0.
        if (structured != nullptr) *structured = path.size() > 4 && path.substr(path.size() - 4) == ".vts" ? 1 : 0;
    });
}

int32_t vantrel_host_write_series_pvd(const char* path, int64_t count, const double* times,
                                      const char* const* files) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(path, "path");
        require_count(count, "count");
        require(times, "times", count);
        require(files, "files", count);
        std::vector<vantrel_host::SeriesEntry> entries;
        for (int64_t k = 0; k < count; ++k) {
            // Every file pointer is checked before write_series_pvd runs, so a NULL entry fails
            // the call with nothing written.
            if (files[k] == nullptr) throw ArgumentError("files: element " + std::to_string(k) + " is NULL");
            entries.push_back({times[k], files[k]});
        }
        vantrel_host::write_series_pvd(path, entries);
    });
}

const char* vantrel_host_status_name(int32_t status) {
    // Gives NULL for a number outside the status range instead of casting it to the enum.
    if (status < 0 || status >= vantrel_host::point_status_count) return nullptr;
    return vantrel_host::point_status_name(static_cast<vantrel_host::PointStatus>(status));
}

} // extern "C"
