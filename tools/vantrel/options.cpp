// Command-line parsing of the vantrel tool and its help text.
#include "options.hpp"

#include "error.hpp"
#include "synthetic/motion_cases.hpp"
#include "tracking/memory_budget.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace vantrel_cli {

using vantrel_host::HostError;

// Printed unchanged by main for -h, --help or help.
const char* const help_text =
    "usage: vantrel track REF IMG... --out DIR [options]\n"
    "       vantrel demo [--out DIR] [options]\n"
    "       vantrel accuracy [--out DIR] [options]\n"
    "       vantrel verify [--out DIR] [options]\n"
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
    "accuracy  sub-pixel translation series (0.0, 0.1, ..., 1.0 px along Y and\n"
    "       along X) of a synthetic speckle pattern with noise of 2 and 5 grey\n"
    "       levels, for every interpolation with and without the pre-filter:\n"
    "       prints the bias curve (mean error against the shift), the standard\n"
    "       deviation and its theoretical bound, and writes accuracy.csv and the\n"
    "       plot accuracy.png to DIR (default vantrel-accuracy).\n"
    "verify tracks motion cases with exact truth (512 x 512 synthetic speckle:\n"
    "       rigid shifts of 15.3 and 40.3 px, rotations of 5 and 20 degrees, 10 %\n"
    "       strain, a flat hole, 15 frames at 3 % strain each, a sequence with a\n"
    "       black frame, the demo's small motion; DIC Challenge Sample 5 when\n"
    "       found under VANTREL_DATA_DIR) and prints the Targets table: valid\n"
    "       share, wrong-valid points, RMS and strain errors and time per case,\n"
    "       each against its target. Options change the settings (the table says\n"
    "       so; the targets hold for the defaults). With --out DIR it writes each\n"
    "       case's images and verify.csv there. Exit code 0 when every row passes,\n"
    "       4 when some row misses its target.\n"
    "\n"
    "options (defaults in brackets):\n"
    "  --out DIR           output folder, created if missing\n"
    "  --subset N          subset size in pixels, odd [21]\n"
    "  --shape S           subset shape: square or circle [square]\n"
    "  --step N            grid spacing in pixels [10]\n"
    "  --search N          search area +-N pixels around each point's predicted\n"
    "                      start [2]\n"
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
    "  --reference R       what a frame of a sequence is measured against: fixed\n"
    "                      (the reference image), incremental (the last good\n"
    "                      frame) or auto (the reference until a frame keeps\n"
    "                      much less, then the last good frame) [fixed];\n"
    "                      displacements are always from the reference image\n"
    "  --strain-window N   strain from a plane fitted to the displacements of the\n"
    "                      valid points in an N x N px window around each point;\n"
    "                      0 for each subset's own gradient; auto for each\n"
    "                      point's own window, the largest (up to 6 steps from\n"
    "                      the point) that the field's curvature allows [81]\n"
    "  --strain M          green-lagrange, engineering (small strain) or\n"
    "                      logarithmic [green-lagrange]\n"
    "  --scale S           length units per pixel: positions and displacements\n"
    "                      in that unit (named by --unit, mm when not given) [1]\n"
    "  --unit NAME         the length unit's name in headers and fields [px]\n"
    "  --table T           frames: a table per frame; long: also table.csv, every\n"
    "                      frame under one header [frames]\n"
    "  --no-vtk            no VTK files (frame_000k.vts and series.pvd)\n"
    "  --threads N         worker threads, 0 for all cores [0]\n"
    "  --memory SIZE       memory the run aims to stay within, such as 512M or\n"
    "                      2G: the deformed image's table is made in blocks of\n"
    "                      rows that fit; 0 for the whole table at once; the\n"
    "                      results are the same [1G]\n"
    "  --min-corr C        correlation below C marks a point lost [0.8]\n"
    "  --max-iter N        refinement iteration cap [10]\n"
    "  --tol T             refinement stops when the update norm is below T [5e-4]\n"
    "  --size N            accuracy: synthetic image size, N x N [256]\n"
    "  --case K[,K...]     verify: only these cases (rigid-15, rigid-40, rotation-5,\n"
    "                      rotation-20, strain-10, flat-hole, strain-sequence-15,\n"
    "                      black-frame, demo-motion, sample5) [all]\n"
    "  --maps LIST         the maps of every frame, comma-separated: umag, u, v,\n"
    "                      exx, eyy, exy, e1, e2, von_mises, corr, uncertainty,\n"
    "                      all or none [umag,u,v,e1,corr]\n"
    "  --range RULES       colour range of the maps: auto (the values' range),\n"
    "                      sym (-m..m about zero) or MIN,MAX (values beyond are\n"
    "                      clipped and counted), for all maps or per map as\n"
    "                      FIELD=RULE, e.g. e1=sym,umag=0,2 [sym for u, v and\n"
    "                      strains; 0 to max for umag, von_mises, uncertainty;\n"
    "                      auto for corr]\n"
    "  --no-maps           write the CSV tables and summary only (--maps none)\n"
    "  --overwrite         replace the results of an earlier run in --out (only\n"
    "                      the files vantrel writes there are removed)\n"
    "  --resume            track: finish an interrupted run in --out, the same\n"
    "                      command otherwise; complete frames are kept\n"
    "  --quiet             no progress bar\n"
    "  -h, --help          this text;   --version   the version\n"
    "\n"
    "axes: X the column index (to the right), Y the row index (down); u along X,\n"
    "v along Y.\n"
    "output per frame k: frame_000k.csv (frame,X,Y,u,v,du_dX,du_dY,dv_dX,dv_dY,\n"
    "exx,eyy,exy,e1,e2,von_mises,corr,status,uncertainty,reference; lengths with\n"
    "their unit in the header, status valid or lost:edge, lost:correlation,\n"
    "lost:texture, lost:outlier, lost:no-start, lost:mask), frame_000k.vts (VTK,\n"
    "for ParaView) and frame_000k_FIELD.png for each map of --maps; for the run:\n"
    "series.pvd, summary.json\n"
    "(version, date, command line, settings, point counts, points lost per\n"
    "reason, timings), written last; run.json, the record of the frames complete\n"
    "so far that --resume goes on from.\n"
    "A folder holding another run's results is refused (see --overwrite).\n"
    "\n"
    "exit codes: 0 done; 1 a file or value the run cannot use, a failed write,\n"
    "or --out holding another run; 2 a usage error (unknown or bad option);\n"
    "3 done, but some frame kept no point (a frame keeping fewer than half its\n"
    "points is also warned of); 130 interrupted (Ctrl-C; 143 for SIGTERM), after\n"
    "removing the temporary files and the files of the unfinished frame.\n";

namespace {

// Parses a whole base-10 int or throws a HostError naming the option.
int to_int(const std::string& opt, const std::string& v) {
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // Rejects "" (empty), "12x" (end stops at 'x'), and values beyond long or int; strtol skips
    // leading whitespace, so " 5" is accepted.
    if (v.empty() || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        throw HostError(opt + ": '" + v + "' is not an integer");
    return static_cast<int>(n);
}

// Parses a whole finite double or throws naming the option.
double to_double(const std::string& opt, const std::string& v) {
    errno = 0;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // isfinite rejects "inf" and "nan", which strtod would otherwise accept.
    if (v.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(d))
        throw HostError(opt + ": '" + v + "' is not a number");
    return d;
}

// Splits "X0,Y0,X1,Y1" into exactly four integers, in that order.
vantrel_host::Roi to_roi(const std::string& v) {
    int n[4];
    size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        const size_t comma = v.find(',', pos);
        // The first three parts must end at a comma and the last must not: "1,2,3" fails at the
        // third part and "1,2,3,4,5" fails at the fourth.
        if ((k < 3) != (comma != std::string::npos))
            throw HostError("--roi: '" + v + "' is not four integers X0,Y0,X1,Y1");
        // An empty part such as "1,,3,4" reaches to_int and fails there as "--roi: '' is not an
        // integer".
        const std::string part = v.substr(pos, k < 3 ? comma - pos : std::string::npos);
        n[k] = to_int("--roi", part);
        // After the last part, comma is npos and pos wraps to 0, but the loop ends there.
        pos = comma + 1;
    }
    return {n[0], n[1], n[2], n[3]};
}

// A verify case key, checked against the known ones.
std::string to_case_key(const std::string& key) {
    const std::vector<std::string>& known = vantrel_host::motion_case_keys();
    if (std::find(known.begin(), known.end(), key) != known.end()) return key;
    std::string list;
    // Builds "a, b, c" from the known keys for the error message.
    for (const std::string& k : known) list += (list.empty() ? "" : ", ") + k;
    throw HostError("--case: '" + key + "' is none of " + list);
}

// A comma-separated list of verify case keys.
std::vector<std::string> to_case_keys(const std::string& v) {
    std::vector<std::string> keys;
    size_t pos = 0;
    while (true) {
        const size_t comma = v.find(',', pos);
        keys.push_back(to_case_key(v.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos)));
        if (comma == std::string::npos) return keys;
        pos = comma + 1;
    }
}

} // namespace

// Walks the arguments once: the first names the command, later ones are options or input paths. A
// value comes either inline after '=' or as the next argument. All cross-option checks run after
// the loop, so they do not depend on option order. Throws HostError for every usage error.
Options parse_options(int argc, char** argv) {
    Options o;
    // args drops the program name; command_line below keeps it.
    std::vector<std::string> args(argv + 1, argv + argc);
    o.command_line.assign(argv, argv + argc);
    if (args.empty()) throw HostError("no command given (try vantrel --help)");
    size_t i = 0;
    const std::string& first = args[0];
    // help and version are recognized only as the first argument; --help alone is also accepted
    // later in the loop.
    if (first == "-h" || first == "--help" || first == "help") {
        o.command = "help";
        return o;
    }
    if (first == "--version") {
        o.command = "version";
        return o;
    }
    if (first != "track" && first != "demo" && first != "accuracy" && first != "verify") {
        // An option before any command gets an option message rather than a command message.
        if (!first.empty() && first[0] == '-') throw HostError("unknown option " + first + " (try vantrel --help)");
        throw HostError("unknown command '" + first + "' (track, demo, accuracy or verify; try vantrel --help)");
    }
    o.command = first;
    ++i;
    for (; i < args.size(); ++i) {
        std::string a = args[i];
        // Anything shorter than 2 characters or not starting with '-' is an input path, so a lone
        // "-" is an input too.
        if (a.size() < 2 || a[0] != '-') {
            o.inputs.push_back(a);
            continue;
        }
        // -h anywhere returns at once, before any validation of the other options.
        if (a == "-h" || a == "--help") {
            o.command = "help";
            return o;
        }
        std::string value;
        bool has_inline = false;
        // Only "--" options may carry an inline value; "--out=dir" becomes name "--out" and value
        // "dir", and "--out=" gives an empty value. A single-dash "-x=1" keeps its '=' and falls
        // through to the unknown-option error.
        if (const size_t eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            value = a.substr(eq + 1);
            a.resize(eq);
            has_inline = true;
        }
        // given records each option name seen; it is used by the --unit and --maps/--no-maps
        // checks.
        o.given.insert(a);
        // Flags refuse an inline value, so "--quiet=1" is an error.
        auto flag = [&]() {
            if (has_inline) throw HostError(a + ": takes no value");
        };
        // Without an inline value, the next argument is taken as the value even when it starts
        // with '-', so "--min-corr -1" works.
        auto need = [&]() -> std::string {
            if (has_inline) return value;
            if (i + 1 >= args.size()) throw HostError(a + ": missing value");
            return args[++i];
        };
        vantrel_host::TrackSettings& s = o.settings;
        // Repeating an option keeps its last value.
        if (a == "--out") o.out_dir = need();
        else if (a == "--subset") s.subset_size = to_int(a, need());
        else if (a == "--step") s.step = to_int(a, need());
        else if (a == "--search") s.search_radius = to_int(a, need());
        else if (a == "--threads") s.threads = to_int(a, need());
        else if (a == "--memory") {
            const std::string v = need();
            // A string parse_size cannot read yields an empty optional.
            const std::optional<int64_t> bytes = vantrel_host::parse_size(v);
            if (!bytes) throw HostError("--memory: '" + v + "' is not a size such as 512M or 2G");
            s.memory = *bytes;
        }
        else if (a == "--max-iter") s.max_iter = to_int(a, need());
        else if (a == "--min-corr") s.min_corr = to_double(a, need());
        else if (a == "--tol") s.tol = to_double(a, need());
        else if (a == "--prefilter") s.prefilter = to_double(a, need());
        else if (a == "--size") {
            // The integer is parsed before the command check, so a bad number is reported first
            // even outside accuracy.
            o.accuracy_size = to_int(a, need());
            if (o.command != "accuracy") throw HostError("--size: not used by " + o.command);
        }
        else if (a == "--case") {
            // Unlike --size, the command is checked before the value is read.
            if (o.command != "verify") throw HostError("--case: not used by " + o.command);
            o.cases = to_case_keys(need());
        }
        else if (a == "--interp") {
            const std::string v = need();
            // The three --interp words are shorthands for three of the --mode values.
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
        } else if (a == "--reference") {
            const std::string v = need();
            const auto m = vantrel_host::parse_reference_mode(v);
            if (!m) throw HostError("--reference: '" + v + "' is not fixed, incremental or auto");
            s.reference = *m;
        } else if (a == "--strain-window") {
            const std::string v = need();
            // "auto" selects the adaptive sentinel; any other value must be an integer.
            o.fields.window.size = v == "auto" ? vantrel_host::StrainWindow::adaptive : to_int(a, v);
        } else if (a == "--strain") {
            const std::string v = need();
            const auto m = vantrel_host::parse_strain_measure(v);
            if (!m) throw HostError("--strain: '" + v + "' is not green-lagrange, engineering or logarithmic");
            o.fields.measure = *m;
        } else if (a == "--scale") {
            o.fields.unit.scale = to_double(a, need());
            // The unit name becomes mm only when --unit has not been seen yet; a --unit given
            // later overwrites it, so an explicit --unit always wins in either order.
            if (o.given.count("--unit") == 0) o.fields.unit.name = "mm";
        } else if (a == "--unit") o.fields.unit.name = need();
        else if (a == "--table") {
            const std::string v = need();
            if (v != "frames" && v != "long") throw HostError("--table: '" + v + "' is not frames or long");
            // Any other word has been refused above, so only "long" turns the long table on.
            o.long_table = v == "long";
        } else if (a == "--no-vtk") { flag(); o.vtk = false; }
        else if (a == "--quiet") { flag(); o.quiet = true; }
        else if (a == "--no-maps") { flag(); o.maps.fields.clear(); }
        else if (a == "--maps" || a == "--range") {
            // Maps and ranges exist only for the commands that write map images.
            if (o.command != "track" && o.command != "demo") throw HostError(a + ": not used by " + o.command);
            const std::string v = need();
            try {
                if (a == "--maps") o.maps.fields = vantrel_host::parse_map_list(v);
                else vantrel_host::parse_map_ranges(v, o.maps.ranges);
            } catch (const HostError& e) {
                // The parser's own message gets the option name in front, e.g. "--maps: ...".
                throw HostError(a + ": " + e.what());
            }
        }
        else if (a == "--overwrite") { flag(); o.overwrite = true; }
        else if (a == "--resume") { flag(); o.resume = true; }
        else throw HostError("unknown option " + a + " (try vantrel --help)");
    }
    // Settings and field options are validated only once all options are read.
    vantrel_host::validate_settings(o.settings);
    vantrel_host::validate_field_options(o.fields);
    // Refused in either order, since otherwise the later of the two would decide.
    if (o.given.count("--maps") && o.given.count("--no-maps"))
        throw HostError("--no-maps: cannot go with --maps (--maps none is the same)");
    if (o.command == "track") {
        // inputs holds the reference first, so track needs at least two paths.
        if (o.inputs.size() < 2) throw HostError("track: needs a reference image and at least one image to track");
        if (o.out_dir.empty()) throw HostError("--out: missing (track writes its results to --out DIR)");
        // --resume keeps the frames already written, while --overwrite removes earlier results, so
        // the two cannot be combined.
        if (o.resume && o.overwrite) throw HostError("--resume: cannot go with --overwrite (one keeps, one removes)");
    } else {
        if (o.resume) throw HostError("--resume: not used by " + o.command);
        if (o.overwrite && o.command == "accuracy") throw HostError("--overwrite: not used by accuracy");
        // Only track reads image paths, so any stray word here is an error.
        if (!o.inputs.empty())
            throw HostError(o.command + ": unexpected argument '" + o.inputs[0] + "' (" + o.command +
                            " reads no files)");
        if (!o.mask.empty()) throw HostError("--mask: not used by " + o.command);
        // verify writes files only when asked to.
        if (o.out_dir.empty() && o.command != "verify")
            o.out_dir = o.command == "demo" ? "vantrel-demo" : "vantrel-accuracy";
        // The size range is checked for every non-track command, but since --size is refused
        // outside accuracy, other commands reach this check with the value they started with.
        if (o.accuracy_size < 48 || o.accuracy_size > 4096)
            throw HostError("--size: " + std::to_string(o.accuracy_size) + " is not between 48 and 4096");
    }
    return o;
}

} // namespace vantrel_cli
