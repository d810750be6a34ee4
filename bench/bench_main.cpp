// The benchmark suite: the engine on two speckle workloads in all four
// interpolation modes with one thread and with all cores, the interpolation
// exports, the host's preparation of a frame, inv36, and the plain scalar
// yardsticks; the search per point, the
// whole call at the settings of the comparison with other engines and the
// tool as a process, each beside the library and the tool before a change
// when --before and --before-tool name them. Every benchmark times its
// own loop and reports per-unit costs of its fastest repetition as counters
// (the machine may be busy); at the end the ratios of
// the speed targets are printed, all taken from this one run.
#include "baselines.hpp"
#include "before_library.hpp"
#include "division_bound.hpp"
#include "tool_runs.hpp"
#include "workload.hpp"

#include "filters/bspline_table.hpp"
#include "filters/gaussian_prefilter.hpp"
#include "tests/support/plain_preparation.hpp"

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::Mode;
using bench::Workload;
using Clock = std::chrono::steady_clock;

const Mode kModes[] = {Mode::BilinearTable, Mode::BilinearPixel, Mode::BicubicTable, Mode::BicubicPixel};

double wall_ns_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// The machine may be shared, so the one-thread costs are measured in CPU
// time of the process (all its threads); the thread scaling in wall time.
struct CpuTime {
    double ns() const {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e9 + ts.tv_nsec;
    }
};
struct Stamp {
    Clock::time_point wall = Clock::now();
    double cpu = CpuTime().ns();
};
bool g_wall = false; // --wall: per-unit costs in wall time as well
double ns_since(const Stamp &t0, int threads = 1) {
    return g_wall || threads > 1 ? wall_ns_since(t0.wall) : CpuTime().ns() - t0.cpu;
}

int all_cores() { return omp_get_num_procs(); }

// Counters of every finished benchmark, by name, for the summary.
std::map<std::string, std::map<std::string, double>> g_results;

void keep(benchmark::State &state, const std::string &name, const std::string &key, double value) {
    state.counters[key] = value;
    g_results[name][key] = value;
}

// ---- the engine -----------------------------------------------------------

void bm_vantrel(benchmark::State &state, std::string name, int size, Mode mode, int threads) {
    const Workload &w = bench::workload(size);
    const auto s = w.settings(mode, threads);
    std::vector<double> result;
    double ns = 1e300, cpu = 1e300; // the fastest repetition
    for (auto _ : state) {
        const Stamp t0;
        bench::run_vantrel(w, mode, s, result);
        ns = std::min(ns, wall_ns_since(t0.wall));
        cpu = std::min(cpu, CpuTime().ns() - t0.cpu);
    }
    int tracked = 0;
    for (int32_t i = 0; i < w.points(); ++i) tracked += result[7 * i + 6] != -1e12;
    const double calls = 1.0;
    keep(state, name, "ms_per_call", ns / calls * 1e-6);
    keep(state, name, "cpu_ms_per_call", cpu / calls * 1e-6);
    keep(state, name, "points_per_s", w.points() * calls / (ns * 1e-9));
    keep(state, name, "tracked", tracked);
}

// Starting records at each point's integer displacement (from a full run).
std::vector<double> integer_starts(const Workload &w, Mode mode) {
    std::vector<double> result;
    bench::run_vantrel(w, mode, w.settings(mode, all_cores()), result);
    std::vector<double> start = w.start;
    for (int32_t i = 0; i < w.points(); ++i)
        if (result[7 * i + 6] != -1e12) {
            start[7 * i] = std::round(result[7 * i]);
            start[7 * i + 1] = std::round(result[7 * i + 1]);
        }
    return start;
}

// Splits the engine's cost on one thread: with the tolerance below zero every
// point runs exactly max_iterations iterations, and with the search list
// {(0, 0)} the search costs one candidate. So
//   (T(1 candidate, 1 + E iterations) - T(1 candidate, 1 iteration)) / E
// is the refinement per iteration and
//   (T(all candidates, 1 iteration) - T(1 candidate, 1 iteration))
// the search of the other candidates. Each of the three calls is repeated
// and the fastest taken, which keeps the differences meaningful on a busy
// machine.
void bm_engine_cost(benchmark::State &state, std::string name, int size, Mode mode) {
    const Workload &w = bench::workload(size);
    const auto start = integer_starts(w, mode);
    const std::vector<pixel_offset> one{{0, 0}};
    constexpr int kExtra = 4;
    auto s = w.settings(mode, 1);
    s.tolerance = -1.0;
    std::vector<double> result;
    double t_base = 1e300, t_iter = 1e300, t_search = 1e300;
    auto fastest = [&](double &best, int iterations, const std::vector<pixel_offset> *list) {
        s.max_iterations = iterations;
        const Stamp t0;
        bench::run_vantrel(w, mode, s, result, &start, list);
        best = std::min(best, ns_since(t0));
    };
    for (auto _ : state)
        for (int round = 0; round < 3; ++round) {
            fastest(t_base, 1, &one);
            fastest(t_iter, 1 + kExtra, &one);
            fastest(t_search, 1, nullptr);
        }
    const double calls = 1.0;
    const double pixels = static_cast<double>(w.points()) * w.n();
    keep(state, name, "ns_per_pixel_iteration", (t_iter - t_base) / calls / (kExtra * pixels));
    keep(state, name, "ns_per_candidate_pixel",
         (t_search - t_base) / calls / ((w.candidates() - 1) * pixels));
}

// ---- interpolation and solver -----------------------------------------------

void bm_frame_cubic(benchmark::State &state, std::string name, int size, int threads) {
    const Workload &w = bench::workload(size);
    std::vector<double> table(16 * static_cast<std::size_t>(size) * size);
    double ns = 1e300; // the fastest repetition
    for (auto _ : state) {
        omp_set_num_threads(threads);
        const Stamp t0;
        interpolate_frame_cubic(table.data(), w.images.deformed.data(), size, size);
        ns = std::min(ns, ns_since(t0, threads));
    }
    keep(state, name, "ns_per_pixel", ns / (double(size) * size));
}

void bm_interpolate2d(benchmark::State &state, std::string name, int size, int threads) {
    const Workload &w = bench::workload(size);
    constexpr int32_t kPoints = 1000000;
    std::vector<double> coords(2 * kPoints), values(kPoints);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> pos(2.0, size - 3.0);
    for (double &c : coords) c = pos(rng);
    std::vector<double> table(16 * static_cast<std::size_t>(size) * size);
    const int32_t dims[3] = {size, size, kPoints};
    const int32_t settings[2] = {threads, 1024};
    double ns = 1e300; // the fastest repetition
    for (auto _ : state) {
        omp_set_num_threads(threads);
        const Stamp t0;
        interpolate2d(coords.data(), values.data(), table.data(), w.images.deformed.data(), dims, settings);
        ns = std::min(ns, ns_since(t0, threads));
    }
    keep(state, name, "points_per_s", kPoints / (ns * 1e-9));
    keep(state, name, "ns_per_point", ns / kPoints);
}

void bm_inv36(benchmark::State &state, std::string name) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    constexpr int kSystems = 256;
    std::vector<double> m(36 * kSystems), b(6 * kSystems), work_m(36), work_b(6), x(6);
    for (double &v : m) v = u(rng);
    for (int k = 0; k < kSystems; ++k)
        for (int d = 0; d < 6; ++d) m[36 * k + 7 * d] += 8.0;
    for (double &v : b) v = u(rng);
    double ns = 1e300; // the fastest repetition
    for (auto _ : state) {
        const Stamp t0;
        for (int k = 0; k < kSystems; ++k) {
            std::memcpy(work_m.data(), &m[36 * k], 36 * sizeof(double));
            std::memcpy(work_b.data(), &b[6 * k], 6 * sizeof(double));
            inv36(work_b.data(), work_m.data(), x.data());
            benchmark::DoNotOptimize(x.data());
        }
        ns = std::min(ns, ns_since(t0));
    }
    keep(state, name, "ns_per_solve", ns / kSystems);
}

// ---- the host's preparation of a frame --------------------------------------

// The tool's preparation of a frame with its defaults: the Gaussian
// pre-filter (sigma 0.8) and the B-spline table, per pixel, beside their
// plain first version (alternating; one thread only, as it has no threads),
// whose bits they must give.
void bm_prepare(benchmark::State &state, std::string name, int size, int threads) {
    const Workload &w = bench::workload(size);
    const double *image = w.images.deformed.data();
    const double pixels = double(size) * size;
    std::vector<double> table(16 * static_cast<std::size_t>(size) * size), smooth;
    std::vector<double> plain_table(threads == 1 ? table.size() : 0), plain_smooth;
    double filter = 1e300, build = 1e300, plain_filter = 1e300, plain_build = 1e300; // the fastest
    for (auto _ : state) {
        if (threads == 1) {
            Stamp t0;
            plain_smooth = plain::gaussian_prefilter(image, size, size, 0.8);
            plain_filter = std::min(plain_filter, ns_since(t0));
            t0 = Stamp();
            plain::bspline_coefficient_table(plain_table.data(), plain_smooth.data(), size, size);
            plain_build = std::min(plain_build, ns_since(t0));
        }
        omp_set_num_threads(threads);
        Stamp t0;
        smooth = vantrel_host::gaussian_prefilter(image, size, size, 0.8);
        filter = std::min(filter, ns_since(t0, threads));
        t0 = Stamp();
        vantrel_host::bspline_coefficient_table(table.data(), smooth.data(), size, size);
        build = std::min(build, ns_since(t0, threads));
    }
    keep(state, name, "prefilter_ns_per_pixel", filter / pixels);
    keep(state, name, "table_ns_per_pixel", build / pixels);
    keep(state, name, "ns_per_pixel", (filter + build) / pixels);
    if (threads != 1) return;
    keep(state, name, "plain_prefilter_ns_per_pixel", plain_filter / pixels);
    keep(state, name, "plain_table_ns_per_pixel", plain_build / pixels);
    keep(state, name, "plain_ns_per_pixel", (plain_filter + plain_build) / pixels);
    keep(state, name, "same_bits_as_plain",
         std::memcmp(smooth.data(), plain_smooth.data(), smooth.size() * sizeof(double)) == 0 &&
             std::memcmp(table.data(), plain_table.data(), table.size() * sizeof(double)) == 0);
}

// The B-spline table made in blocks of 55 rows (the smallest blocks of a
// run under its memory aim): the checkpoints along x once, then every
// block from them, per pixel of the image, beside the whole table made at
// once from the same smoothed image; the blocks must give its bits.
void bm_prepare_blocks(benchmark::State &state, std::string name, int size, int threads) {
    const Workload &w = bench::workload(size);
    omp_set_num_threads(threads);
    const std::vector<double> smooth = vantrel_host::gaussian_prefilter(w.images.deformed.data(), size, size, 0.8);
    const double pixels = double(size) * size;
    constexpr int32_t kBlock = 55;
    const size_t row = 16 * static_cast<size_t>(size);
    std::vector<double> whole(row * size), block(row * kBlock), along_x(static_cast<size_t>(kBlock + 3) * size);
    double checkpoints = 1e300, blocks = 1e300, at_once = 1e300;
    bool same = true;
    for (auto _ : state) {
        omp_set_num_threads(threads);
        Stamp t0;
        vantrel_host::bspline_coefficient_table(whole.data(), smooth.data(), size, size);
        at_once = std::min(at_once, ns_since(t0, threads));
        t0 = Stamp();
        const vantrel_host::ColumnCoefficients columns(smooth.data(), size, size);
        checkpoints = std::min(checkpoints, ns_since(t0, threads));
        // Each block is timed alone; the comparison with the whole table is not timed.
        double ns = 0;
        for (int32_t x0 = 0; x0 < size; x0 += kBlock) {
            const int32_t x1 = std::min(size, x0 + kBlock);
            const int32_t lo = vantrel_host::bspline_rows_read_first(x0), hi = vantrel_host::bspline_rows_read_end(x1, size);
            t0 = Stamp();
            columns.rows(lo, hi, along_x.data());
            vantrel_host::bspline_table_rows(block.data(), along_x.data(), lo, size, size, x0, x1);
            ns += ns_since(t0, threads);
            same = same && std::memcmp(block.data(), whole.data() + row * x0, row * (x1 - x0) * sizeof(double)) == 0;
        }
        blocks = std::min(blocks, ns);
    }
    keep(state, name, "checkpoints_ns_per_pixel", checkpoints / pixels);
    keep(state, name, "blocks_ns_per_pixel", blocks / pixels);
    keep(state, name, "whole_table_ns_per_pixel", at_once / pixels);
    keep(state, name, "same_bits_as_whole", same);
}

// ---- plain scalar yardsticks ------------------------------------------------

void bm_plain_search(benchmark::State &state, std::string name, int size, Mode mode) {
    const Workload &w = bench::workload(size);
    const auto start = integer_starts(w, mode);
    double ns = 1e300; // the fastest repetition
    for (auto _ : state) {
        const Stamp t0;
        for (int32_t i = 0; i < w.points(); ++i) {
            int32_t u, v;
            benchmark::DoNotOptimize(bench::plain_search(w, mode, i, static_cast<int32_t>(start[7 * i]),
                                                         static_cast<int32_t>(start[7 * i + 1]), u, v));
        }
        ns = std::min(ns, ns_since(t0));
    }
    keep(state, name, "ns_per_candidate_pixel",
         ns / (double(w.points()) * w.candidates() * w.n()));
}

void bm_plain_refine(benchmark::State &state, std::string name, int size) {
    const Workload &w = bench::workload(size);
    std::vector<double> result;
    bench::run_vantrel(w, Mode::BicubicTable, w.settings(Mode::BicubicTable, all_cores()), result);
    double ns = 1e300; // the fastest repetition
    int32_t done = 0;
    for (auto _ : state) {
        done = 0;
        const Stamp t0;
        for (int32_t i = 0; i < w.points(); ++i) {
            if (result[7 * i + 6] == -1e12) continue;
            double update[6];
            benchmark::DoNotOptimize(bench::plain_refine_iteration(w, i, &result[7 * i], update));
            ++done;
        }
        ns = std::min(ns, ns_since(t0));
    }
    keep(state, name, "ns_per_pixel_iteration", ns / (double(done) * w.n()));
}

void bm_four_pows(benchmark::State &state, std::string name) {
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> f(8192);
    for (double &v : f) v = u(rng);
    double ns = 1e300; // the fastest repetition
    for (auto _ : state) {
        const Stamp t0;
        for (std::size_t k = 0; k < f.size(); k += 2) benchmark::DoNotOptimize(bench::four_pows(f[k], f[k + 1]));
        ns = std::min(ns, ns_since(t0));
    }
    keep(state, name, "ns_per_four_pows", ns / (f.size() / 2));
}

void bm_divisions(benchmark::State &state, std::string name) {
    double ns = 1e300; // the fastest repetition
    for (auto _ : state) ns = std::min(ns, bench::ns_per_division(1 << 20));
    keep(state, name, "ns_per_division", ns);
}

void bm_literal(benchmark::State &state, std::string name, int size) {
    const Workload &w = bench::workload(size);
    const auto s = w.settings(Mode::BicubicTable, 1);
    std::vector<double> literal, library;
    double ns = 1e300; // the fastest repetition
    for (auto _ : state) {
        literal = w.start;
        const Stamp t0;
        bench::literal_vantrel(w, s, literal.data());
        ns = std::min(ns, ns_since(t0));
    }
    bench::run_vantrel(w, Mode::BicubicTable, s, library);
    keep(state, name, "ms_per_call", ns * 1e-6);
    keep(state, name, "same_bits_as_library",
         std::memcmp(literal.data(), library.data(), literal.size() * sizeof(double)) == 0);
}

void bm_plain_frame(benchmark::State &state, std::string name, int size) {
    const Workload &w = bench::workload(size);
    std::vector<double> table(16 * static_cast<std::size_t>(size) * size);
    double ns = 1e300; // the fastest repetition
    for (auto _ : state) {
        const Stamp t0;
        bench::plain_frame_cubic(table.data(), w.images.deformed.data(), size, size);
        ns = std::min(ns, ns_since(t0));
    }
    keep(state, name, "ns_per_pixel", ns / (double(size) * size));
    // The plain product and the library agree bit for bit.
    std::vector<double> lib(table.size());
    interpolate_frame_cubic(lib.data(), w.images.deformed.data(), size, size);
    keep(state, name, "same_bits_as_library",
         std::memcmp(lib.data(), table.data(), table.size() * sizeof(double)) == 0);
}

// ---- against the library and the tool before a change -------------------------

std::string g_tool, g_before_tool; // --tool (default: beside this program), --before-tool

// The libraries to time: the one built here and, when given, the one before.
std::vector<std::pair<std::string, bench::VantrelCall>> libraries() {
    std::vector<std::pair<std::string, bench::VantrelCall>> libs{{"", &::vantrel}};
    if (bench::before_vantrel()) libs.insert(libs.begin(), {"before_", bench::before_vantrel()});
    return libs;
}

// The integer search per point, 512 x 512, 21 x 21 subsets, +-3, bicubic
// table, one thread: a full call with one refinement iteration minus the
// same call without candidates, on a pair moved by less than half a pixel
// (the refinement then does the same work in both). The two libraries
// alternate; each figure is the fastest of its repetitions (CPU time).
void bm_search_per_point(benchmark::State &state, std::string name) {
    const Workload &w = bench::search_workload();
    auto s = w.settings(Mode::BicubicTable, 1);
    s.max_iterations = 1;
    s.tolerance = -1.0;
    const std::vector<pixel_offset> none;
    std::vector<double> result;
    const auto libs = libraries();
    std::vector<double> full(libs.size(), 1e300), empty(libs.size(), 1e300);
    for (auto _ : state)
        for (std::size_t l = 0; l < libs.size(); ++l) {
            Stamp t0;
            bench::run_vantrel(w, Mode::BicubicTable, s, result, nullptr, nullptr, libs[l].second);
            full[l] = std::min(full[l], ns_since(t0));
            t0 = Stamp();
            bench::run_vantrel(w, Mode::BicubicTable, s, result, nullptr, &none, libs[l].second);
            empty[l] = std::min(empty[l], ns_since(t0));
        }
    for (std::size_t l = 0; l < libs.size(); ++l)
        keep(state, name, libs[l].first + "search_us_per_point", (full[l] - empty[l]) * 1e-3 / w.points());
}

// A whole call at the settings of the comparison with other engines: 21 x 21
// subsets every 10 pixels, search +-3, bicubic table, at most 10 iterations,
// tolerance 1e-3; the libraries alternate. One thread: CPU time; more: wall.
void bm_call_per_point(benchmark::State &state, std::string name, int size, int threads) {
    const Workload &w = bench::workload_21(size);
    auto s = w.settings(Mode::BicubicTable, threads);
    s.max_iterations = 10;
    s.tolerance = 1e-3;
    std::vector<double> result;
    const auto libs = libraries();
    std::vector<double> ns(libs.size(), 1e300), wall(libs.size(), 1e300);
    for (auto _ : state)
        for (std::size_t l = 0; l < libs.size(); ++l) {
            const Stamp t0;
            bench::run_vantrel(w, Mode::BicubicTable, s, result, nullptr, nullptr, libs[l].second);
            ns[l] = std::min(ns[l], ns_since(t0, threads));
            wall[l] = std::min(wall[l], wall_ns_since(t0.wall));
        }
    for (std::size_t l = 0; l < libs.size(); ++l) {
        keep(state, name, libs[l].first + "us_per_point", ns[l] * 1e-3 / w.points());
        keep(state, name, libs[l].first + "wall_us_per_point", wall[l] * 1e-3 / w.points());
    }
}

// The tool as a process with its defaults on the 2048 x 2048 pair (16-bit
// TIFF files), one thread, alternating with the tool before the change:
// points per second over preparation plus tracking (the summary's
// timings), the process's CPU time and the error against the pair's motion.
void bm_tool(benchmark::State &state, std::string name) {
    const Workload &w = bench::workload_21(2048);
    const std::string dir = "bench-tool-pair";
    bench::write_pair_tiff(w, dir);
    std::vector<std::pair<std::string, std::string>> tools{{"", g_tool}};
    if (!g_before_tool.empty()) tools.insert(tools.begin(), {"before_", g_before_tool});
    std::vector<bench::ToolRun> best(tools.size());
    for (auto _ : state)
        for (std::size_t t = 0; t < tools.size(); ++t) {
            const bench::ToolRun run = bench::run_tool(tools[t].second, dir, {"--threads", "1"}, w);
            if (!run.ok) {
                state.SkipWithError(("the tool failed: " + tools[t].second).c_str());
                return;
            }
            // The fastest preparation, tracking and CPU time, each of its own round
            // (the machine may be shared); the errors are the same in every round.
            if (!best[t].ok) {
                best[t] = run;
                continue;
            }
            best[t].prepare_s = std::min(best[t].prepare_s, run.prepare_s);
            best[t].track_s = std::min(best[t].track_s, run.track_s);
            best[t].cpu_s = std::min(best[t].cpu_s, run.cpu_s);
        }
    for (std::size_t t = 0; t < tools.size(); ++t) {
        const bench::ToolRun &r = best[t];
        const std::string p = tools[t].first;
        keep(state, name, p + "points_per_s", r.points / (r.prepare_s + r.track_s));
        keep(state, name, p + "prepare_s", r.prepare_s);
        keep(state, name, p + "track_s", r.track_s);
        keep(state, name, p + "cpu_s", r.cpu_s);
        keep(state, name, p + "mean_ux", r.errors.mean_ux);
        keep(state, name, p + "rms_ux", r.errors.rms_ux);
        keep(state, name, p + "mean_uy", r.errors.mean_uy);
        keep(state, name, p + "rms_uy", r.errors.rms_uy);
    }
}

// ---- registration and summary -----------------------------------------------

template <typename F, typename... A> void add(const std::string &name, F f, A... args) {
    benchmark::RegisterBenchmark(name.c_str(), f, name, args...)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
}

// A benchmark run a fixed number of rounds (each round alternates the
// libraries or tools it compares).
template <typename F, typename... A> void add_rounds(int rounds, const std::string &name, F f, A... args) {
    benchmark::RegisterBenchmark(name.c_str(), f, name, args...)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(rounds);
}

void register_all() {
    const int cores = all_cores();
    for (int size : {512, 2048})
        for (Mode m : kModes)
            for (int threads : {1, cores}) {
                add("vantrel/" + std::to_string(size) + "/" + bench::mode_name(m) + "/threads:" +
                        std::to_string(threads),
                    bm_vantrel, size, m, threads);
                if (cores == 1) break;
            }
    for (Mode m : kModes) add(std::string("engine_cost/512/") + bench::mode_name(m), bm_engine_cost, 512, m);
    for (int threads : {1, cores})
        add("interpolate_frame_cubic/2048/threads:" + std::to_string(threads), bm_frame_cubic, 2048, threads);
    for (int threads : {1, cores}) {
        add_rounds(threads == 1 ? 3 : 5, "prepare/2048/threads:" + std::to_string(threads), bm_prepare, 2048,
                   threads);
        add_rounds(3, "prepare_blocks/2048/threads:" + std::to_string(threads), bm_prepare_blocks, 2048, threads);
        if (cores == 1) break;
    }
    for (int threads : {1, cores})
        add("interpolate2d/512/1M_points/threads:" + std::to_string(threads), bm_interpolate2d, 512, threads);
    add("inv36", bm_inv36);
    add("plain/search/512/bicubic_table", bm_plain_search, 512, Mode::BicubicTable);
    add("plain/search/512/bicubic_pixel", bm_plain_search, 512, Mode::BicubicPixel);
    add("plain/refine_iteration/512/bicubic_table", bm_plain_refine, 512);
    add("plain/four_pows", bm_four_pows);
    add("bound/divisions", bm_divisions);
    add("plain/frame_cubic/2048", bm_plain_frame, 2048);
    add("literal/vantrel/512/bicubic_table/threads:1", bm_literal, 512);
    add_rounds(7, "versus/search_per_point/512/bicubic_table", bm_search_per_point);
    for (int size : {512, 2048})
        for (int threads : {1, cores}) {
            add_rounds(size > 512 ? 3 : 7,
                       "versus/call_per_point/" + std::to_string(size) + "/bicubic_table/threads:" +
                           std::to_string(threads),
                       bm_call_per_point, size, threads);
            if (cores == 1) break;
        }
    if (!g_tool.empty()) add_rounds(5, "versus/tool/2048/defaults/threads:1", bm_tool);
}

double get(const std::string &name, const std::string &key) {
    auto it = g_results.find(name);
    if (it == g_results.end() || !it->second.count(key)) return NAN;
    return it->second.at(key);
}

// The targets against the library and the tool before a change: the search
// per point, the whole call, the tool and the thread scaling.
void print_versus_before(const std::string &cores) {
    auto line = [](const std::string &what, double value, const char *goal) {
        std::printf("  %-66s %8.2f   (target %s)\n", what.c_str(), value, goal);
    };
    const std::string search = "versus/search_per_point/512/bicubic_table";
    const double now = get(search, "search_us_per_point"), before = get(search, "before_search_us_per_point");
    std::printf("  search per point, 512, 21 x 21, +-3, bicubic table, 1 thread: %.2f us (before: %.2f us)\n", now,
                before);
    line("search per point / before", now / before, "<= 0.3");
    for (const char *size : {"512", "2048"}) {
        const std::string base = std::string("versus/call_per_point/") + size + "/bicubic_table/threads:";
        std::printf("  whole call per point, %s, +-3, 10 iterations, 1e-3: 1 thread %.2f us (before %.2f), %s "
                    "threads %.2f us (before %.2f)\n",
                    size, get(base + "1", "us_per_point"), get(base + "1", "before_us_per_point"), cores.c_str(),
                    get(base + cores, "us_per_point"), get(base + cores, "before_us_per_point"));
        line(std::string("before / now, whole call, ") + size + ", 1 thread",
             get(base + "1", "before_us_per_point") / get(base + "1", "us_per_point"), ">= 1.45");
    }
    const std::string big = "versus/call_per_point/2048/bicubic_table/threads:";
    line("2048 whole call, 1 thread / " + cores + " threads (wall time)",
         get(big + "1", "wall_us_per_point") / get(big + cores, "wall_us_per_point"), ">= 1.85 at 2");
    const std::string tool = "versus/tool/2048/defaults/threads:1";
    std::printf("  tool, 2048, defaults, 1 thread: %.0f points/s over preparation + tracking (%.2f + %.2f s; CPU "
                "%.2f s); before %.0f (%.2f + %.2f s; CPU %.2f s)\n",
                get(tool, "points_per_s"), get(tool, "prepare_s"), get(tool, "track_s"), get(tool, "cpu_s"),
                get(tool, "before_points_per_s"), get(tool, "before_prepare_s"), get(tool, "before_track_s"),
                get(tool, "before_cpu_s"));
    std::printf("  tool error (mean, RMS) ux %+.4f %.4f, uy %+.4f %.4f px; before ux %+.4f %.4f, uy %+.4f %.4f px\n",
                get(tool, "mean_ux"), get(tool, "rms_ux"), get(tool, "mean_uy"), get(tool, "rms_uy"),
                get(tool, "before_mean_ux"), get(tool, "before_rms_ux"), get(tool, "before_mean_uy"),
                get(tool, "before_rms_uy"));
    line("tool points per second incl. preparation / before", get(tool, "points_per_s") / get(tool, "before_points_per_s"),
         ">= 1.6");
    line("tool CPU time before / now", get(tool, "before_cpu_s") / get(tool, "cpu_s"), "-");
}

void print_summary() {
    const std::string cores = std::to_string(all_cores());
    std::printf("\nTargets (ratios from this run)\n");
    auto line = [](const char *what, double value, const char *goal) {
        std::printf("  %-66s %8.2f   (target %s)\n", what, value, goal);
    };
    const double pows = get("plain/four_pows", "ns_per_four_pows");
    std::printf("  four pow calls: %.2f ns\n", pows);
    for (Mode m : kModes) {
        const std::string mode = bench::mode_name(m);
        const double it = get("engine_cost/512/" + mode, "ns_per_pixel_iteration");
        std::printf("  %-24s refinement %7.2f ns per subset pixel per iteration, search %6.3f ns per "
                    "candidate per subset pixel\n",
                    mode.c_str(), it, get("engine_cost/512/" + mode, "ns_per_candidate_pixel"));
    }
    line("refinement per pixel per iteration / four pow (bicubic table)",
         get("engine_cost/512/bicubic_table", "ns_per_pixel_iteration") / pows, "<= 0.5");
    line("plain refinement iteration / library (bicubic table)",
         get("plain/refine_iteration/512/bicubic_table", "ns_per_pixel_iteration") /
             get("engine_cost/512/bicubic_table", "ns_per_pixel_iteration"),
         "-");
    for (const char *mode : {"bicubic_table", "bicubic_pixel"}) {
        const std::string what = std::string("plain search / library search, per candidate pixel (") + mode + ")";
        line(what.c_str(),
             get(std::string("plain/search/512/") + mode, "ns_per_candidate_pixel") /
                 get(std::string("engine_cost/512/") + mode, "ns_per_candidate_pixel"),
             ">= 6");
    }
    line("plain search / one vector division, the most any search reaches",
         get("plain/search/512/bicubic_table", "ns_per_candidate_pixel") / get("bound/divisions", "ns_per_division"),
         "-");
    line("plain 16x16 product / interpolate_frame_cubic, per pixel, 1 thread",
         get("plain/frame_cubic/2048", "ns_per_pixel") /
             get("interpolate_frame_cubic/2048/threads:1", "ns_per_pixel"),
         ">= 4");
    const std::string prep = "prepare/2048/threads:1";
    std::printf("  preparation, 2048, 1 thread, ns per pixel: pre-filter %.2f + B-spline table %.2f = %.2f "
                "(plain first version %.2f + %.2f = %.2f); interpolate_frame_cubic %.2f; %s threads %.2f\n",
                get(prep, "prefilter_ns_per_pixel"), get(prep, "table_ns_per_pixel"), get(prep, "ns_per_pixel"),
                get(prep, "plain_prefilter_ns_per_pixel"), get(prep, "plain_table_ns_per_pixel"),
                get(prep, "plain_ns_per_pixel"), get("interpolate_frame_cubic/2048/threads:1", "ns_per_pixel"),
                cores.c_str(), get("prepare/2048/threads:" + cores, "ns_per_pixel"));
    const std::string blocks = "prepare_blocks/2048/threads:1";
    std::printf("  B-spline table in blocks of 55 rows, 2048, 1 thread, ns per pixel: checkpoints %.2f + blocks %.2f "
                "against the whole table at once %.2f; same bits: %s\n",
                get(blocks, "checkpoints_ns_per_pixel"), get(blocks, "blocks_ns_per_pixel"),
                get(blocks, "whole_table_ns_per_pixel"), get(blocks, "same_bits_as_whole") == 1.0 ? "yes" : "NO");
    line("preparation / interpolate_frame_cubic, per pixel, 1 thread",
         get(prep, "ns_per_pixel") / get("interpolate_frame_cubic/2048/threads:1", "ns_per_pixel"), "<= 3");
    line("plain first preparation / preparation, per pixel, 1 thread",
         get(prep, "plain_ns_per_pixel") / get(prep, "ns_per_pixel"), "-");
    for (Mode m : kModes) {
        const std::string base = std::string("vantrel/2048/") + bench::mode_name(m) + "/threads:";
        const std::string what = std::string("2048 one thread / ") + cores + " threads (" + bench::mode_name(m) + ")";
        line(what.c_str(), get(base + "1", "ms_per_call") / get(base + cores, "ms_per_call"), ">= 1.8 at 2");
    }
    line("literal vantrel / library, 512 bicubic table, one thread",
         get("literal/vantrel/512/bicubic_table/threads:1", "ms_per_call") /
             get("vantrel/512/bicubic_table/threads:1", g_wall ? "ms_per_call" : "cpu_ms_per_call"),
         ">= 30");
    print_versus_before(cores);
    std::printf("  literal and plain yardsticks give the library's bits, the preparation its first version's: %s\n",
                get("literal/vantrel/512/bicubic_table/threads:1", "same_bits_as_library") == 1.0 &&
                        get("plain/frame_cubic/2048", "same_bits_as_library") == 1.0 &&
                        get("prepare/2048/threads:1", "same_bits_as_plain") == 1.0
                    ? "yes"
                    : "NO (or not run)");
}

} // namespace

// The tool beside this program in the build tree, if it is there.
std::string tool_beside_me() {
    char self[4096] = {};
    const ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
    if (got <= 0) return "";
    std::string path(self, static_cast<std::size_t>(got));
    path = path.substr(0, path.rfind('/')) + "/../tools/vantrel/vantrel";
    return access(path.c_str(), X_OK) == 0 ? path : "";
}

int main(int argc, char **argv) {
    g_tool = tool_beside_me();
    // Our options, taken out before Google Benchmark reads the rest.
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        if (a == "--wall") {
            g_wall = true;
        } else if (a.rfind("--before=", 0) == 0) {
            if (!bench::load_before(argv[k] + 9)) return 1;
        } else if (a.rfind("--before-tool=", 0) == 0) {
            g_before_tool = a.substr(14);
        } else if (a.rfind("--tool=", 0) == 0) {
            g_tool = a.substr(7);
        } else {
            argv[kept++] = argv[k];
        }
    }
    argc = kept;
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
