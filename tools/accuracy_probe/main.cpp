// accuracy_probe: measures the displacement error of the engine for each
// interpolation and pre-filter choice.
//   accuracy_probe sample5 DIR    the DIC Challenge Sample 5 pairs in DIR
//   accuracy_probe synthetic [N]  sub-pixel translation series on N x N
//                                 analytic speckle at noise 2 and 5 grey levels
#include "grid_run.hpp"
#include "speckle.hpp"
#include "tiff_gray.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Choice {
    Interp interp;
    double sigma;
};

std::vector<Choice> all_choices(const std::vector<double>& sigmas) {
    std::vector<Choice> out;
    for (Interp i : {Interp::bicubic, Interp::bspline, Interp::bilinear})
        for (double s : sigmas) out.push_back({i, s});
    return out;
}

int sample5(const std::string& dir) {
    const GrayImage ref = read_tiff_gray(dir + "/Sample5_Reference.tif");
    const struct {
        const char* file;
        double truth;
    } pairs[] = {{"Sample5-000_X0.00_Y0.00_N2_C75_R10.tif", 0.0},
                 {"Sample5-001_X0.10_Y0.10_N2_C100_R20.tif", 0.1}};
    for (const auto& pair : pairs) {
        const GrayImage def = read_tiff_gray(dir + "/" + pair.file);
        std::printf("\n%s (truth ux = uy = %+.2f), subset 21, step 10\n", pair.file, pair.truth);
        std::printf("%-9s %5s | %9s %9s %9s | %9s %9s %9s | %s\n", "interp", "sigma", "mean ux",
                    "std ux", "rms ux", "mean uy", "std uy", "rms uy", "valid");
        for (const Choice& c : all_choices({0.0, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0, 1.2})) {
            GridRunOptions o;
            o.interp = c.interp;
            o.prefilter_sigma = c.sigma;
            const GridResult g = run_grid(ref.pixels, def.pixels, ref.rows, ref.cols, o);
            const ErrorStats ex = error_stats(g.ux, pair.truth), ey = error_stats(g.uy, pair.truth);
            std::printf("%-9s %5.2f | %+9.5f %9.5f %9.5f | %+9.5f %9.5f %9.5f | %d/%d\n",
                        interp_name(c.interp), c.sigma, ex.mean, ex.std, ex.rms, ey.mean, ey.std,
                        ey.rms, ex.valid, ex.total);
        }
    }
    return 0;
}

int synthetic(int32_t size, bool curves) {
    const SpecklePattern pattern = make_speckle(size, size, 20261212);
    std::vector<double> gx, gy;
    speckle_gradients(pattern, gx, gy);
    const std::vector<double> clean_ref = render_speckle(pattern, 0, 0);
    GridRunOptions probe;
    const GridResult layout = run_grid(clean_ref, clean_ref, size, size, probe);
    for (double noise : {2.0, 5.0}) {
        const double sigma_eff = std::sqrt(noise * noise + 1.0 / 12.0);
        // Random-error bound per point, RMS over the points, for each axis.
        double bound[2] = {0, 0};
        for (size_t i = 0; i < layout.x.size(); ++i) {
            double sx = 0, sy = 0;
            for (int dx = -10; dx <= 10; ++dx)
                for (int dy = -10; dy <= 10; ++dy) {
                    const size_t k = static_cast<size_t>(layout.x[i] + dx) * size + static_cast<size_t>(layout.y[i] + dy);
                    sx += gx[k] * gx[k];
                    sy += gy[k] * gy[k];
                }
            bound[0] += 2.0 * sigma_eff * sigma_eff / sx;
            bound[1] += 2.0 * sigma_eff * sigma_eff / sy;
        }
        for (double& b : bound) b = std::sqrt(b / static_cast<double>(layout.x.size()));
        const std::vector<double> ref = camera_noise(clean_ref, noise, 1);
        std::printf("\nnoise sigma %.0f: bound x %.5f, y %.5f px; %zu points, subset 21\n", noise,
                    bound[0], bound[1], layout.x.size());
        std::printf("%-9s %5s | %10s %10s | %10s %10s\n", "interp", "sigma", "max|bias|x",
                    "maxstd/bnd", "max|bias|y", "maxstd/bnd");
        for (const Choice& c : all_choices({0.0, 0.6, 0.8, 1.0})) {
            GridRunOptions o;
            o.interp = c.interp;
            o.prefilter_sigma = c.sigma;
            double worst_bias[2] = {0, 0}, worst_ratio[2] = {0, 0};
            std::string curve[2];
            for (int axis = 0; axis < 2; ++axis)
                for (int k = 0; k <= 10; ++k) {
                    const double shift = 0.1 * k;
                    const std::vector<double> def = camera_noise(
                        render_speckle(pattern, axis == 0 ? shift : 0, axis == 1 ? shift : 0), noise,
                        1000 + 100 * axis + k);
                    const GridResult g = run_grid(ref, def, size, size, o);
                    const ErrorStats e = error_stats(axis == 0 ? g.ux : g.uy, shift);
                    worst_bias[axis] = std::max(worst_bias[axis], std::fabs(e.mean));
                    worst_ratio[axis] = std::max(worst_ratio[axis], e.std / bound[axis]);
                    char buf[64];
                    std::snprintf(buf, sizeof buf, " %+.4f", e.mean);
                    curve[axis] += buf;
                }
            std::printf("%-9s %5.2f | %10.5f %10.2f | %10.5f %10.2f\n", interp_name(c.interp), c.sigma,
                        worst_bias[0], worst_ratio[0], worst_bias[1], worst_ratio[1]);
            if (curves) std::printf("    bias x:%s\n    bias y:%s\n", curve[0].c_str(), curve[1].c_str());
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "sample5" && argc > 2) return sample5(argv[2]);
        if (mode == "synthetic")
            return synthetic(argc > 2 ? std::atoi(argv[2]) : 256, argc > 3 && std::string(argv[3]) == "curves");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "accuracy_probe: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: accuracy_probe sample5 DIR | synthetic [SIZE [curves]]\n");
    return 2;
}
