// vantrel verify: every motion case with exact truth tracked with the given
// (by default the default) settings, printed as the Targets table.
#include "commands.hpp"

#include "images/atomic_file.hpp"
#include "images/image_io.hpp"
#include "synthetic/baseline_pipeline.hpp"
#include "synthetic/case_scores.hpp"
#include "synthetic/motion_cases.hpp"
#include "synthetic/sample5_run.hpp"
#include "synthetic/verify_table.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantrel_cli {

using namespace vantrel_host;

namespace {

// Returned when at least one table row misses its target; with no rows at all, passed equals
// rows.size() (both 0), so the run still exits 0.
constexpr int exit_target_missed = 4;
// Runs of a case with a time target; the fastest counts, for the tool and
// the yardstick alike.
constexpr int timed_runs = 5;

// %g keeps at most six significant digits, so 0.5 prints as "0.5" and 1e-6 as "1e-06", well inside
// the 32-byte buffer.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The options whose values differ from the defaults, as "--threads 1, ...".
std::string changed_settings(const TrackSettings& s) {
    // A default-built TrackSettings is the yardstick: each field that differs adds its option
    // text, so a run changing only the thread count to 1 yields "--threads 1".
    const TrackSettings d;
    std::vector<std::string> out;
    auto add = [&out](bool differs, const std::string& what) {
        if (differs) out.push_back(what);
    };
    add(s.subset_size != d.subset_size, "--subset " + std::to_string(s.subset_size));
    add(s.shape != d.shape, std::string("--shape ") + shape_name(s.shape));
    add(s.step != d.step, "--step " + std::to_string(s.step));
    add(s.search_radius != d.search_radius, "--search " + std::to_string(s.search_radius));
    add(s.mode != d.mode, std::string("--mode ") + interp_mode_name(s.mode));
    add(s.prefilter != d.prefilter, "--prefilter " + number(s.prefilter));
    add(s.threads != d.threads, "--threads " + std::to_string(s.threads));
    add(s.min_corr != d.min_corr, "--min-corr " + number(s.min_corr));
    add(s.max_iter != d.max_iter, "--max-iter " + std::to_string(s.max_iter));
    add(s.tol != d.tol, "--tol " + number(s.tol));
    add(s.chunk_size != d.chunk_size, "chunk size " + std::to_string(s.chunk_size));
    // The region is reported whenever it is set, not compared with the default's, and its value is
    // not printed.
    add(s.roi.has_value(), "--roi");
    std::string text;
    // Joins with ", " only between items; an empty result means no setting differs, which
    // run_verify prints as "the defaults".
    for (const std::string& o : out) text += (text.empty() ? "" : ", ") + o;
    return text;
}

// Writes the case as 8-bit gray PNGs: reference.png, then frame_01.png, frame_02.png and on,
// numbered from 1 with two digits so names sort in frame order up to 99 frames.
void write_case_images(const std::filesystem::path& dir, const MotionCase& c) {
    make_directories(dir.string());
    write_png_gray((dir / "reference.png").string(), c.reference, 8);
    for (size_t k = 0; k < c.frames.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%02zu.png", k + 1);
        write_png_gray((dir / name).string(), c.frames[k].image, 8);
    }
}

} // namespace

int run_verify(const Options& o) {
    const auto t0 = std::chrono::steady_clock::now();
    const TrackSettings& s = o.settings;
    // Settings are checked against the case_size x case_size synthetic images before any output,
    // so invalid options fail before the header is printed.
    validate_settings(s, case_size, case_size);
    if (!o.out_dir.empty()) make_directories(o.out_dir);
    const std::string sample5_dir = sample5_folder(VANTREL_DATA_DIR);

    std::printf("vantrel verify: the tracker on motion cases with exact truth (%d x %d speckle, 8-bit, camera noise\n"
                "of %g grey levels). Settings: subset %d %s, step %d, search +-%d, %s, pre-filter %g, min-corr %g,\n"
                "%d threads: ",
                case_size, case_size, case_noise, s.subset_size, shape_name(s.shape), s.step, s.search_radius,
                interp_mode_name(s.mode), s.prefilter, s.min_corr, effective_threads(s));
    const std::string changed = changed_settings(s);
    if (changed.empty())
        std::printf("the defaults.\n");
    else
        std::printf("NOT the defaults (%s); the targets hold for the defaults.\n", changed.c_str());
    std::printf("Valid: valid share of the counted points (reference subset inside the image, deformed subset at\n"
                "least %g px inside it). Wrong-valid: valid points off by more than %g px, the most of any frame.\n"
                "RMS error: the larger RMS error of u and v over the valid points. Strain error: the largest RMS\n"
                "error of Exx, Eyy, Exy (Green-Lagrange) over the valid points. Sequences show their last frame.\n"
                "Time: tracking only (tracker construction and every frame).\n\n",
                counted_margin, wrong_error);
    // The header and each row are flushed as soon as printed, so the table grows on screen while
    // later cases are still being tracked.
    std::fputs(table_header().c_str(), stdout);
    std::fflush(stdout);

    std::vector<TableRow> rows;
    std::vector<std::string> notes;
    // An empty case list means every key from motion_case_keys; otherwise only the keys given, in
    // the order given.
    for (const std::string& key : o.cases.empty() ? motion_case_keys() : o.cases) {
        const std::optional<MotionCase> c = make_motion_case(key, sample5_dir);
        // A missing case is reported as the Sample 5 row being skipped, because its images are not
        // found under sample5_dir.
        if (!c) {
            notes.push_back("small: Sample 5: row skipped, its images are not in " + sample5_dir +
                            " (set VANTREL_DATA_DIR to the folder holding dic-challenge-sample5)");
            continue;
        }
        notes.push_back(c->name + ": " + c->about);
        CaseScore score = score_case(*c, s);
        double baseline = 0;
        // Only cases with a time target are timed again: the first score plus timed_runs - 1 more
        // runs, keeping the least seconds for tool and baseline alike, e.g. runs of 0.31, 0.29 and
        // 0.30 s keep 0.29; other score fields stay from the first run.
        if (c->target.max_time_ratio > 0) {
            baseline = baseline_pipeline_seconds(c->reference, c->frames.back().image, s.threads);
            for (int run = 1; run < timed_runs; ++run) {
                score.seconds = std::min(score.seconds, score_case(*c, s).seconds);
                baseline = std::min(baseline, baseline_pipeline_seconds(c->reference, c->frames.back().image, s.threads));
            }
            char buf[160];
            std::snprintf(buf, sizeof buf, "%s: time the fastest of %d runs; the baseline (the first tracker's "
                          "pipeline) took %.3f s on the same pair", c->name.c_str(), timed_runs, baseline);
            notes.push_back(buf);
        }
        rows.push_back(table_row(*c, score, baseline));
        std::fputs(table_line(rows.back()).c_str(), stdout);
        std::fflush(stdout);
        // The hole note counts points from the last frame's score only.
        if (c->hole) {
            const FrameScore& f = score.frames.back();
            notes.push_back(c->name + ": " + std::to_string(f.counted) + " counted points lie outside the hole; " +
                            std::to_string(f.clear_of_hole) + " of them have their whole subset clear of it, " +
                            std::to_string(f.clear_of_hole_valid) + " of those valid");
        }
        // The sample5 case is not written out; its images are read from sample5_dir.
        if (!o.out_dir.empty() && c->key != "sample5")
            write_case_images(std::filesystem::path(o.out_dir) / c->key, *c);
    }

    // Notes follow the finished table, in the order the cases ran, so the live table is not broken
    // up.
    std::printf("\n");
    for (const std::string& n : notes) std::printf("  %s\n", n.c_str());
    if (!o.out_dir.empty()) {
        const std::string csv = (std::filesystem::path(o.out_dir) / "verify.csv").string();
        write_text_file(csv, table_csv(rows));
        std::printf("images of each case and the table (verify.csv) in %s\n", o.out_dir.c_str());
    }
    // count_if returns a signed count, hence the cast for %lld and for the comparison with
    // rows.size().
    const auto passed = std::count_if(rows.begin(), rows.end(), [](const TableRow& r) { return r.pass; });
    // Wall time for the whole command, including case building, the repeated timing runs and file
    // writing, unlike the tracking-only Time column.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%lld of %zu rows pass; verify took %.1f s\n", static_cast<long long>(passed), rows.size(), seconds);
    return passed == static_cast<std::ptrdiff_t>(rows.size()) ? 0 : exit_target_missed;
}

} // namespace vantrel_cli
