// Results through the C interface: strains and the frame table.
#include "api_arrays.hpp"
#include "api_status.hpp"
#include "fields/strain.hpp"
#include "output/csv_writer.hpp"

#include <limits>
#include <string>

using namespace vantrel_host_api;

extern "C" {

int32_t vantrel_host_green_lagrange(const double* records, int64_t num_points, double* strains) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require_count(num_points, "num_points");
        require(records, "records", num_points);
        require(strains, "strains", num_points);
        const double nan = std::numeric_limits<double>::quiet_NaN();
        for (int64_t i = 0; i < num_points; ++i) {
            const double* r = records + 7 * i;
            double* e = strains + 3 * i;
            if (r[6] == vantrel_host::invalid_marker) {
                e[0] = e[1] = e[2] = nan;
                continue;
            }
            const vantrel_host::Strain s = vantrel_host::green_lagrange(r[2], r[3], r[4], r[5]);
            e[0] = s.exx;
            e[1] = s.eyy;
            e[2] = s.exy;
        }
    });
}

int32_t vantrel_host_write_frame_csv(const char* path, const int32_t* points, int64_t num_points,
                                     const double* records, const uint8_t* valid) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(path, "path");
        require_count(num_points, "num_points");
        require(points, "points", num_points);
        require(records, "records", num_points);
        require(valid, "valid", num_points);
        vantrel_host::FrameResult frame;
        frame.records.assign(records, records + 7 * num_points);
        frame.valid.assign(valid, valid + num_points);
        vantrel_host::write_frame_csv(path, points_from(points, num_points), frame);
    });
}

int32_t vantrel_host_write_frame_table(const char* path, const int32_t* points, int64_t num_points,
                                       const double* records, const uint8_t* status, const double* uncertainty) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(path, "path");
        require_count(num_points, "num_points");
        require(points, "points", num_points);
        require(records, "records", num_points);
        require(status, "status", num_points);
        require(uncertainty, "uncertainty", num_points);
        vantrel_host::FrameResult frame;
        frame.records.assign(records, records + 7 * num_points);
        frame.uncertainty.assign(uncertainty, uncertainty + num_points);
        for (int64_t i = 0; i < num_points; ++i) {
            if (status[i] >= vantrel_host::point_status_count)
                throw ArgumentError("status: element " + std::to_string(i) + " is " + std::to_string(status[i]) +
                                    ", not a status (0 to " + std::to_string(vantrel_host::point_status_count - 1) + ")");
            frame.status.push_back(static_cast<vantrel_host::PointStatus>(status[i]));
            frame.valid.push_back(status[i] == VANTREL_HOST_VALID ? 1 : 0);
        }
        vantrel_host::write_frame_csv(path, points_from(points, num_points), frame);
    });
}

const char* vantrel_host_status_name(int32_t status) {
    if (status < 0 || status >= vantrel_host::point_status_count) return nullptr;
    return vantrel_host::point_status_name(static_cast<vantrel_host::PointStatus>(status));
}

} // extern "C"
