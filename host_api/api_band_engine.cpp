// The band engine of the C interface: a worker's share of a split run's waves.
#include "api_arrays.hpp"
#include "api_settings.hpp"
#include "api_status.hpp"
#include "filters/bspline_table.hpp"
#include "tracking/band_engine.hpp"

#include <algorithm>
#include <memory>
#include <string>

// Owns the BandEngine that the handle functions below reach through `engine->engine`; create
// allocates it with new and destroy deletes it.
struct vantrel_host_band_engine {
    vantrel_host::BandEngine engine;
};

using namespace vantrel_host_api;

extern "C" {

int32_t vantrel_host_band_engine_create(const char* reference_path, const vantrel_host_settings* settings,
                                        int64_t memory, vantrel_host_band_engine** engine) {
    // HostError from opening or reading the reference file comes back as VANTREL_HOST_IO_ERROR;
    // argument faults still give VANTREL_HOST_INVALID_ARGUMENT.
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(engine, "engine");
        require(reference_path, "reference_path");
        require(settings, "settings");
        vantrel_host::TrackSettings s = to_track_settings(*settings);
        if (memory < VANTREL_HOST_MEMORY_DEFAULT)
            throw ArgumentError("memory: " + std::to_string(memory) + " is not a size in bytes or -1 (the default)");
        // Only a positive byte count replaces the memory that to_track_settings left in s; any
        // other accepted value keeps it.
        if (memory > 0) s.memory = memory;
        // Any of the other four interpolation modes is refused here, before the reference is
        // opened.
        if (s.mode != vantrel_host::InterpMode::bspline_table)
            throw ArgumentError("settings: a band engine reads the B-spline table (the default mode)");
        *engine = new vantrel_host_band_engine{vantrel_host::BandEngine(reference_path, s)};
    });
}

void vantrel_host_band_engine_destroy(vantrel_host_band_engine* engine) { delete engine; }

int32_t vantrel_host_band_engine_set_frame(vantrel_host_band_engine* engine, const char* path,
                                           const double* checkpoints, int64_t count) {
    return guarded(VANTREL_HOST_IO_ERROR, [&] {
        require(engine, "engine");
        require(path, "path");
        require_count(count, "count");
        // An empty array may be NULL, but count must still match the exact checkpoint count
        // checked next.
        require(checkpoints, "checkpoints", count);
        const vantrel_host::BandEngine& e = engine->engine;
        // The required count depends only on the reference size held by the engine, so each frame
        // given must match the reference's rows and cols.
        const int64_t needed = vantrel_host::ColumnCoefficients::checkpoint_count(e.rows(), e.cols());
        if (count != needed)
            throw ArgumentError("count: " + std::to_string(count) + " checkpoints, a " + std::to_string(e.rows()) +
                                " x " + std::to_string(e.cols()) + " image has " + std::to_string(needed));
        engine->engine.set_frame(path, std::vector<double>(checkpoints, checkpoints + count));
    });
}

int32_t vantrel_host_band_engine_track(vantrel_host_band_engine* engine, const int32_t* points, const double* stats,
                                       const double* starts, int64_t count, double* records, uint8_t* off_image) {
    // Unlike create and set_frame, a HostError during tracking gives
    // VANTREL_HOST_INVALID_ARGUMENT.
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(engine, "engine");
        require_count(count, "count");
        require(points, "points", count);
        require(stats, "stats", count);
        require(starts, "starts", count);
        require(records, "records", count);
        require(off_image, "off_image", count);
        // points holds 2*count int32 as (x, y) pairs, and stats and starts each hold 2*count
        // doubles.
        const std::vector<vantrel_host::GridPoint> pts = points_from(points, count);
        std::vector<double> recs;
        std::vector<uint8_t> off;
        engine->engine.track(pts, std::vector<double>(stats, stats + 2 * count),
                             std::vector<double>(starts, starts + 2 * count), recs, off);
        // The results are built in local vectors first, so records and off_image are written only
        // once track has returned without throwing.
        std::copy(recs.begin(), recs.end(), records);
        std::copy(off.begin(), off.end(), off_image);
    });
}

int32_t vantrel_host_band_engine_rows_read(const vantrel_host_band_engine* engine, int64_t* rows) {
    return guarded(VANTREL_HOST_INVALID_ARGUMENT, [&] {
        require(engine, "engine");
        // The caller must give six int64: reference rows read, reference span first and second,
        // then the same three for the frame.
        require(rows, "rows", 6);
        const vantrel_host::BandEngine& e = engine->engine;
        rows[0] = e.reference_rows_read();
        rows[1] = e.reference_span().first;
        rows[2] = e.reference_span().second;
        rows[3] = e.frame_rows_read();
        rows[4] = e.frame_span().first;
        rows[5] = e.frame_span().second;
    });
}

} // extern "C"
