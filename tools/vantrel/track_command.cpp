// vantrel track: every input is checked (readable, supported, same size)
// from its header before any image is read whole or anything is written.
#include "commands.hpp"

#include "error.hpp"
#include "images/image_io.hpp"
#include "run/track_run.hpp"
#include "tracking/memory_budget.hpp"

#include <cstdio>

namespace vantrel_cli {

using namespace vantrel_host;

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
    run.frames_kept = static_cast<int64_t>(o.inputs.size()) - 1;
    run.mask = !o.mask.empty();
    run.maps = o.maps;
    run.files = true;
    require_run_memory(run, ref_path);
    Image mask;
    if (!o.mask.empty()) {
        try {
            mask = read_image(o.mask);
        } catch (const HostError& e) {
            throw HostError(std::string("--mask: ") + e.what());
        }
    }
    const Image reference = read_image(ref_path);

    RunRequest rq;
    rq.command = "track";
    rq.reference = &reference;
    rq.reference_name = ref_path;
    rq.mask_name = o.mask;
    if (!o.mask.empty()) rq.region_option = "--mask";
    rq.settings = o.settings;
    rq.out_dir = o.out_dir;
    rq.progress = !o.quiet;
    rq.maps = o.maps;
    rq.candidates = make_grid(reference.rows, reference.cols, o.settings.step, o.settings.roi,
                              o.mask.empty() ? nullptr : &mask);
    if (rq.candidates.empty())
        throw HostError(std::string(o.mask.empty() ? "--roi" : "--mask") + ": the region holds no grid point");
    for (size_t k = 1; k < o.inputs.size(); ++k) {
        const std::string path = o.inputs[k];
        rq.frames.push_back({path, [path] { return read_image(path); }});
    }

    const RunResult rs = run_and_write(rq);
    const FrameResult& last = rs.frames.back();
    const double pps = rs.track_seconds > 0 ? rs.points.size() * rs.frames.size() / rs.track_seconds : 0.0;
    std::printf("tracked %zu points (%d dropped at the edges) through %zu frame%s: %d valid in the last, "
                "%.0f points/s, %.2f s in all\nresults in %s\n",
                rs.points.size(), rs.dropped, rs.frames.size(), rs.frames.size() == 1 ? "" : "s",
                last.valid_count, pps, rs.total_seconds, o.out_dir.c_str());
    return 0;
}

} // namespace vantrel_cli
