#include "options.hpp"

#include "error.hpp"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace vantrel_cli {

using vantrel_host::HostError;

const char* const help_text =
    "usage: vantrel track REF IMG... --out DIR [options]\n"
    "       vantrel demo [--out DIR] [options]\n"
    "       vantrel accuracy [--out DIR] [options]\n"
    "\n"
    "track  tracks a grid of points from the reference image REF into each image\n"
    "       IMG of a sequence, in order; every frame starts from the previous\n"
    "       frame's displacements. Images: 8- or 16-bit PNG or TIFF, gray or colour\n"
    "       (colour is read as luma), all of the same size. x is the row index,\n"
    "       y the column index.\n"
    "demo   makes a synthetic speckle pair with a known deformation, tracks it\n"
    "       with every interpolation mode, prints the error against the truth and\n"
    "       writes the images, CSV and maps of --mode to DIR (default vantrel-demo);\n"
    "       then the same with strong camera noise (sigma 5 grey levels).\n"
    "accuracy  sub-pixel translation series (0.0, 0.1, ..., 1.0 px along x and\n"
    "       along y) of a synthetic speckle pattern with noise of 2 and 5 grey\n"
    "       levels, for every interpolation with and without the pre-filter:\n"
    "       prints the bias curve (mean error against the shift), the standard\n"
    "       deviation and its theoretical bound, and writes accuracy.csv and the\n"
    "       plot accuracy.png to DIR (default vantrel-accuracy).\n"
    "\n"
    "options (defaults in brackets):\n"
    "  --out DIR           output folder, created if missing\n"
    "  --subset N          subset size in pixels, odd [21]\n"
    "  --shape S           subset shape: square or circle [square]\n"
    "  --step N            grid spacing in pixels [10]\n"
    "  --search N          search area +-N pixels around the start [3]\n"
    "  --roi X0,Y0,X1,Y1   grid only over rows X0..X1-1 and columns Y0..Y1-1\n"
    "  --mask FILE         grid only over the non-zero pixels of FILE (track)\n"
    "  --interp I          bspline, bicubic or bilinear [bspline]: interpolating\n"
    "                      cubic B-spline cells, the library's bicubic table, or\n"
    "                      bilinear from the pixels (short for the --mode values\n"
    "                      bspline-table, bicubic-table, bilinear-pixel)\n"
    "  --mode M            bspline-table, bicubic-table, bicubic-pixel,\n"
    "                      bilinear-pixel or bilinear-table [bspline-table]\n"
    "  --prefilter S       Gaussian smoothing of both images, sigma S px,\n"
    "                      0 for none [0.8]\n"
    "  --threads N         worker threads, 0 for all cores [0]\n"
    "  --min-corr C        correlation below C marks a point lost [0.6]\n"
    "  --max-iter N        refinement iteration cap [10]\n"
    "  --tol T             refinement stops when the update norm is below T [5e-4]\n"
    "  --size N            accuracy: synthetic image size, N x N [256]\n"
    "  --no-maps           write the CSV tables and summary only\n"
    "  --quiet             no progress bar\n"
    "  -h, --help          this text;   --version   the version\n"
    "\n"
    "output per frame k: frame_000k.csv (x,y,ux,uy,dux_dx,duy_dx,dux_dy,duy_dy,\n"
    "corr,status) and frame_000k_{ux,uy,umag,corr,exx,eyy,exy}.png; for the run:\n"
    "summary.json (settings, point counts, timings), written last.\n";

namespace {

int to_int(const std::string& opt, const std::string& v) {
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        throw HostError(opt + ": '" + v + "' is not an integer");
    return static_cast<int>(n);
}

double to_double(const std::string& opt, const std::string& v) {
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    if (v.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(d))
        throw HostError(opt + ": '" + v + "' is not a number");
    return d;
}

vantrel_host::Roi to_roi(const std::string& v) {
    int n[4];
    size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        const size_t comma = v.find(',', pos);
        if ((k < 3) != (comma != std::string::npos))
            throw HostError("--roi: '" + v + "' is not four integers X0,Y0,X1,Y1");
        const std::string part = v.substr(pos, k < 3 ? comma - pos : std::string::npos);
        n[k] = to_int("--roi", part);
        pos = comma + 1;
    }
    return {n[0], n[1], n[2], n[3]};
}

} // namespace

Options parse_options(int argc, char** argv) {
    Options o;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) throw HostError("no command given (try vantrel --help)");
    size_t i = 0;
    const std::string& first = args[0];
    if (first == "-h" || first == "--help" || first == "help") {
        o.command = "help";
        return o;
    }
    if (first == "--version") {
        o.command = "version";
        return o;
    }
    if (first != "track" && first != "demo" && first != "accuracy") {
        if (!first.empty() && first[0] == '-') throw HostError("unknown option " + first + " (try vantrel --help)");
        throw HostError("unknown command '" + first + "' (track, demo or accuracy; try vantrel --help)");
    }
    o.command = first;
    ++i;
    for (; i < args.size(); ++i) {
        std::string a = args[i];
        if (a.size() < 2 || a[0] != '-') {
            o.inputs.push_back(a);
            continue;
        }
        if (a == "-h" || a == "--help") {
            o.command = "help";
            return o;
        }
        std::string value;
        bool has_inline = false;
        if (const size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            value = a.substr(eq + 1);
            a.resize(eq);
            has_inline = true;
        }
        auto flag = [&]() {
            if (has_inline) throw HostError(a + ": takes no value");
        };
        auto need = [&]() -> std::string {
            if (has_inline) return value;
            if (i + 1 >= args.size()) throw HostError(a + ": missing value");
            return args[++i];
        };
        vantrel_host::TrackSettings& s = o.settings;
        if (a == "--out") o.out_dir = need();
        else if (a == "--subset") s.subset_size = to_int(a, need());
        else if (a == "--step") s.step = to_int(a, need());
        else if (a == "--search") s.search_radius = to_int(a, need());
        else if (a == "--threads") s.threads = to_int(a, need());
        else if (a == "--max-iter") s.max_iter = to_int(a, need());
        else if (a == "--min-corr") s.min_corr = to_double(a, need());
        else if (a == "--tol") s.tol = to_double(a, need());
        else if (a == "--prefilter") s.prefilter = to_double(a, need());
        else if (a == "--size") {
            o.accuracy_size = to_int(a, need());
            if (o.command != "accuracy") throw HostError("--size: not used by " + o.command);
        }
        else if (a == "--interp") {
            const std::string v = need();
            if (v == "bspline") s.mode = vantrel_host::InterpMode::bspline_table;
            else if (v == "bicubic") s.mode = vantrel_host::InterpMode::bicubic_table;
            else if (v == "bilinear") s.mode = vantrel_host::InterpMode::bilinear_pixel;
            else throw HostError("--interp: '" + v + "' is not bspline, bicubic or bilinear");
        }
        else if (a == "--roi") s.roi = to_roi(need());
        else if (a == "--mask") o.mask = need();
        else if (a == "--shape") {
            const std::string v = need();
            if (v == "square") s.shape = vantrel_host::SubsetShape::square;
            else if (v == "circle") s.shape = vantrel_host::SubsetShape::circle;
            else throw HostError("--shape: '" + v + "' is not square or circle");
        } else if (a == "--mode") {
            const std::string v = need();
            const auto m = vantrel_host::parse_interp_mode(v);
            if (!m)
                throw HostError("--mode: '" + v +
                                "' is not bspline-table, bicubic-table, bicubic-pixel, bilinear-pixel or bilinear-table");
            s.mode = *m;
        } else if (a == "--quiet") { flag(); o.quiet = true; }
        else if (a == "--no-maps") { flag(); o.maps = false; }
        else throw HostError("unknown option " + a + " (try vantrel --help)");
    }
    vantrel_host::validate_settings(o.settings);
    if (o.command == "track") {
        if (o.inputs.size() < 2) throw HostError("track: needs a reference image and at least one image to track");
        if (o.out_dir.empty()) throw HostError("--out: missing (track writes its results to --out DIR)");
    } else {
        if (!o.inputs.empty())
            throw HostError(o.command + ": unexpected argument '" + o.inputs[0] + "' (" + o.command +
                            " reads no files)");
        if (!o.mask.empty()) throw HostError("--mask: not used by " + o.command);
        if (o.out_dir.empty()) o.out_dir = o.command == "demo" ? "vantrel-demo" : "vantrel-accuracy";
        if (o.accuracy_size < 48 || o.accuracy_size > 4096)
            throw HostError("--size: " + std::to_string(o.accuracy_size) + " is not between 48 and 4096");
    }
    return o;
}

} // namespace vantrel_cli
