// vantrel track: every input is checked (readable, supported, same size)
// from its header before any image is read whole or anything is written.
#include "commands.hpp"

#include "error.hpp"
#include "images/image_io.hpp"
#include "output/map_picture.hpp"
#include "run/track_run.hpp"
#include "tracking/memory_budget.hpp"

#include <cstdio>

namespace vantrel_cli {

using namespace vantrel_host;

namespace {

// The option a run with no point left to track is blamed on: the region the
// user gave, else the subset or search size that keeps points off the edges.
std::string option_leaving_no_point(const Options& o) {
    for (const char* opt : {"--roi", "--mask", "--subset", "--search"})
        if (o.given.count(opt)) return opt;
    return "--subset";
}

} // namespace

int run_track(const Options& o) {
    const std::string& ref_path = o.inputs[0];
    const ImageInfo ref_info = probe_image(ref_path);
    for (size_t k = 1; k < o.inputs.size(); ++k) {
        const ImageInfo info = probe_image(o.inputs[k]);
        if (info.rows != ref_info.rows || info.cols != ref_info.cols)
            throw HostError(o.inputs[k] + ": image is " + std::to_string(info.rows) + " x " +
                            std::to_string(info.cols) + ", the reference " + ref_path + " is " +
                            std::to_string(ref_info.rows) + " x " + std::to_string(ref_info.cols));
    }
    validate_settings(o.settings, ref_info.rows, ref_info.cols);
    if (!o.mask.empty()) {
        try {
            const ImageInfo info = probe_image(o.mask);
            if (info.rows != ref_info.rows || info.cols != ref_info.cols)
                throw HostError(o.mask + ": mask is " + std::to_string(info.rows) + " x " +
                                std::to_string(info.cols) + ", the images are " + std::to_string(ref_info.rows) +
                                " x " + std::to_string(ref_info.cols));
        } catch (const HostError& e) {
            throw HostError(std::string("--mask: ") + e.what());
        }
    }
    // What the run will take, from the headers alone: refused before a
    // pixel is read when the memory is not there.
    RunShape run;
    run.rows = ref_info.rows;
    run.cols = ref_info.cols;
    run.settings = o.settings;
    run.points = grid_layout(ref_info.rows, ref_info.cols, o.settings.step, o.settings.roi).count();
    run.frames_kept = 1;  // the run keeps the last frame's result only
    run.mask = !o.mask.empty();
    run.maps = !o.maps.fields.empty();
    const MapArea area = map_area(run.rows, run.cols);
    run.map_pixels = static_cast<int64_t>(area.width) * area.height;
    run.files = ref_info.whole_decode;
    run.reads_ahead = o.inputs.size() > 2;
    // The images are held as their samples; colour becomes luma, doubles.
    run.sample_bytes = ref_info.gray ? ref_info.bit_depth / 8 : 8;
    require_run_memory(run, ref_path);
    // The tracker fits its table into what the aim leaves; what only the
    // tool keeps (the mask, the PNG decoder's buffer, the maps, the next
    // frame) comes off the aim first.
    TrackSettings tracker_settings = o.settings;
    if (o.settings.memory > 0) {
        RunShape bare = run;
        bare.mask = bare.maps = bare.files = bare.reads_ahead = false;
        const int64_t tool_only = (run_bytes_per_pixel(run) - run_bytes_per_pixel(bare)) *
                                      static_cast<int64_t>(run.rows) * run.cols +
                                  map_bytes(run);
        tracker_settings.memory = std::max<int64_t>(1, memory_aim(o.settings) - tool_only);
    }
    Image mask;
    if (!o.mask.empty()) {
        try {
            mask = read_image(o.mask);
        } catch (const HostError& e) {
            throw HostError(std::string("--mask: ") + e.what());
        }
    }
    ImageSamples reference = read_image_samples(ref_path);

    RunRequest rq;
    rq.command = "track";
    const int32_t rows = reference.rows(), cols = reference.cols();
    rq.reference = {ref_path, [&reference] { return std::move(reference); }};
    rq.mask_name = o.mask;
    rq.mask = o.mask.empty() ? nullptr : &mask;
    rq.warn = [](const std::string& w) { std::fprintf(stderr, "vantrel: warning: %s\n", w.c_str()); };
    rq.region_option = option_leaving_no_point(o);
    rq.overwrite = o.overwrite;
    rq.resume = o.resume;
    rq.tool_version = tool_version();
    rq.tool_commit = tool_commit();
    rq.command_line = o.command_line;
    rq.settings = tracker_settings;
    rq.out_dir = o.out_dir;
    rq.progress = !o.quiet;
    rq.maps = o.maps;
    rq.fields = o.fields;
    rq.vtk = o.vtk;
    rq.long_table = o.long_table;
    rq.candidates = make_grid(rows, cols, o.settings.step, o.settings.roi,
                              o.mask.empty() ? nullptr : &mask);
    if (rq.candidates.empty())
        throw HostError(std::string(o.mask.empty() ? "--roi" : "--mask") + ": the region holds no grid point");
    for (size_t k = 1; k < o.inputs.size(); ++k) {
        const std::string path = o.inputs[k];
        rq.frames.push_back({path, [path] { return read_image_samples(path); }});
    }

    const RunResult rs = run_and_write(rq);
    const double pps = rs.track_seconds > 0 ? rs.points.size() * rs.frame_count / rs.track_seconds : 0.0;
    std::printf("tracked %zu points (%d dropped at the edges) through %zu frame%s", rs.points.size(), rs.dropped,
                rs.frame_count, rs.frame_count == 1 ? "" : "s");
    if (rs.resumed_frames > 0) std::printf(" (%zu complete before --resume)", rs.resumed_frames);
    std::printf(": %d valid in the last, %.0f points/s, %.2f s in all\nresults in %s\n", rs.last_valid_count, pps,
                rs.total_seconds, o.out_dir.c_str());
    // Results are written; the exit code still tells a frame kept nothing.
    if (!rs.frames_without_points.empty()) {
        const size_t k = rs.frames_without_points.front();
        std::fprintf(stderr, "vantrel: frame %zu (%s) kept no point (exit code %d)\n", k,
                     rq.frames[k - 1].name.c_str(), no_point_exit_code);
        return no_point_exit_code;
    }
    return 0;
}

} // namespace vantrel_cli
