// accuracy_probe DIR: the error on the DIC Challenge Sample 5 pairs in DIR
// (the folder holding dic-challenge-sample5) for every interpolation and a
// range of pre-filter sigmas, with the tool's other defaults (subset 21,
// step 10). The synthetic series is `vantrel accuracy`.
#include "error.hpp"
#include "synthetic/sample5_run.hpp"

#include <cstdio>
#include <exception>

using namespace vantrel_host;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: accuracy_probe DATA_DIR\n");
        return 2;
    }
    try {
        const std::string folder = std::string(argv[1]) + "/dic-challenge-sample5";
        const struct {
            const char* file;
            double truth;
        } pairs[] = {{"Sample5-000_X0.00_Y0.00_N2_C75_R10.tif", 0.0},
                     {"Sample5-001_X0.10_Y0.10_N2_C100_R20.tif", 0.1}};
        for (const auto& pair : pairs) {
            // u along X (the columns), v along Y (the rows), as in every output.
            std::printf("\n%s (truth u = v = %+.2f)\n", pair.file, pair.truth);
            std::printf("%-15s %5s | %9s %8s %8s | %9s %8s %8s | %s\n", "mode", "sigma", "mean u", "sd u",
                        "rms u", "mean v", "sd v", "rms v", "valid");
            for (InterpMode mode : {InterpMode::bicubic_table, InterpMode::bspline_table, InterpMode::bilinear_pixel})
                for (double sigma : {0.0, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2}) {
                    TrackSettings s;
                    s.mode = mode;
                    s.prefilter = sigma;
                    const Sample5Errors e = track_sample5(folder, pair.file, pair.truth, s);
                    std::printf("%-15s %5.2f | %+9.5f %8.5f %8.5f | %+9.5f %8.5f %8.5f | %d/%d\n",
                                interp_mode_name(mode), sigma, e.uy.mean, e.uy.sd, e.uy.rms, e.ux.mean, e.ux.sd,
                                e.ux.rms, e.valid, e.points);
                    std::fflush(stdout);
                }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "accuracy_probe: %s\n", e.what());
        return 1;
    }
    return 0;
}
