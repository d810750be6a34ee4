// vantrel demo: a synthetic speckle pair with a known deformation, tracked
// with every interpolation mode and compared with the truth.
#include "commands.hpp"

#include "error.hpp"
#include "images/atomic_file.hpp"
#include "images/image_io.hpp"
#include "run/track_run.hpp"
#include "synthetic/error_stats.hpp"
#include "synthetic/synthetic.hpp"
#include "tracking/sequence_tracker.hpp"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace vantrel_cli {

using namespace vantrel_host;

namespace {

constexpr int32_t demo_size = 512;

} // namespace

int run_demo(const Options& o) {
    AffineMotion motion;
    motion.tx = 0.37;
    motion.ty = -0.58;
    motion.dux_dx = 0.002;
    motion.duy_dx = 0.0005;
    motion.dux_dy = 0.001;
    motion.duy_dy = -0.0015;
    motion.cx = motion.cy = (demo_size - 1) / 2.0;
    const SpecklePattern pattern(demo_size, demo_size, 8.0, 20261212);
    const Image clean_reference = render_speckle(pattern, demo_size, demo_size, AffineMotion{});
    const Image clean_deformed = render_speckle(pattern, demo_size, demo_size, motion);
    Image reference = clean_reference, deformed = clean_deformed;
    add_camera_noise(reference, 1, 0.8, 0.01);
    add_camera_noise(deformed, 2, 0.8, 0.01);

    const std::filesystem::path dir(o.out_dir);

    // The motion is built in rows and columns; it is shown in image axes (X
    // the columns, Y the rows, u along X, v along Y) as every output is.
    std::printf("vantrel demo: %d x %d speckle pair, translation u %.2f, v %.2f px plus affine gradients\n"
                "(du/dX %.4f, du/dY %.4f, dv/dX %.4f, dv/dY %.4f), 8-bit;\n"
                "subset %d %s, step %d, search +-%d, pre-filter sigma %g, %d threads. Errors in px against the truth.\n",
                demo_size, demo_size, motion.ty, motion.tx, motion.duy_dy, motion.duy_dx, motion.dux_dy,
                motion.dux_dx, o.settings.subset_size, shape_name(o.settings.shape), o.settings.step,
                o.settings.search_radius, o.settings.prefilter, effective_threads(o.settings));

    const std::vector<GridPoint> grid = make_grid(demo_size, demo_size, o.settings.step, o.settings.roi, nullptr);
    if (grid.empty()) throw HostError("--roi: the region holds no grid point");
    // Every mode on one pair; with write_files the selected mode writes the
    // same files as track.
    auto compare_modes = [&](const Image& ref, const Image& def, bool write_files) {
        std::printf("%-15s %7s %7s %9s %9s %8s %8s %9s %8s %8s\n", "mode", "points", "valid", "points/s",
                    "bias_u", "sd_u", "rms_u", "bias_v", "sd_v", "rms_v");
        std::fflush(stdout);
        for (InterpMode mode : {InterpMode::bspline_table, InterpMode::bicubic_table, InterpMode::bicubic_pixel,
                                InterpMode::bilinear_pixel, InterpMode::bilinear_table}) {
            TrackSettings s = o.settings;
            s.mode = mode;
            std::vector<GridPoint> points;
            FrameResult fr;
            if (write_files && mode == o.settings.mode) {
                RunRequest rq;
                rq.command = "demo";
                rq.reference = {(dir / "reference.png").string(), [&ref] { return ImageSamples(ref); }};
                rq.frames.push_back({(dir / "deformed.png").string(), [&def] { return ImageSamples(def); }});
                rq.candidates = grid;
                rq.settings = s;
                rq.out_dir = o.out_dir;
                rq.progress = false;
                rq.maps = o.maps;
                rq.fields = o.fields;
                rq.vtk = o.vtk;
                rq.overwrite = o.overwrite;
                rq.tool_version = tool_version();
                rq.tool_commit = tool_commit();
                rq.command_line = o.command_line;
                RunResult rs = run_and_write(rq);
                // The pair goes beside the results once the folder has taken the run.
                write_png_gray((dir / "reference.png").string(), ref, 8);
                write_png_gray((dir / "deformed.png").string(), def, 8);
                points = rs.points;
                fr = rs.last_frame;
            } else {
                SequenceTracker tracker(ref, grid, s);
                points = tracker.points();
                fr = tracker.track(def);
            }
            std::vector<double> eu, ev;  // along X (the records' uy) and Y (their ux)
            for (size_t i = 0; i < points.size(); ++i) {
                if (!fr.valid[i]) continue;
                double ux, uy;
                motion.displacement(points[i].x, points[i].y, ux, uy);
                eu.push_back(fr.records[7 * i + 1] - uy);
                ev.push_back(fr.records[7 * i] - ux);
            }
            const ErrorStats su = error_stats(eu), sv = error_stats(ev);
            const double pps = fr.track_seconds > 0 ? points.size() / fr.track_seconds : 0.0;
            std::printf("%-15s %7zu %7d %9.0f %9.5f %8.5f %8.5f %9.5f %8.5f %8.5f\n", interp_mode_name(mode),
                        points.size(), fr.valid_count, pps, su.mean, su.sd, su.rms, sv.mean, sv.sd, sv.rms);
            std::fflush(stdout);
        }
    };
    std::printf("\nLow noise: 0.8 DN + shot.\n");
    compare_modes(reference, deformed, true);

    // The same pair with strong camera noise, where interpolation bias grows
    // and the pre-filter matters most.
    Image noisy_reference = clean_reference, noisy_deformed = clean_deformed;
    add_camera_noise(noisy_reference, 3, 5.0, 0.0);
    add_camera_noise(noisy_deformed, 4, 5.0, 0.0);
    std::printf("\nStrong noise: 5 DN (try --prefilter 0 to see the bias it removes; vantrel accuracy for the\n"
                "whole sub-pixel curve).\n");
    compare_modes(noisy_reference, noisy_deformed, false);
    std::printf("\nimages, CSV, maps and summary of %s in %s\n", interp_mode_name(o.settings.mode),
                o.out_dir.c_str());
    return 0;
}

} // namespace vantrel_cli
