// The benchmark suite: the engine on two speckle workloads in all four
// interpolation modes with one thread and with all cores, the interpolation
// exports, inv36, and the plain scalar yardsticks. Every benchmark times its
// own loop and reports per-unit costs of its fastest repetition as counters
// (the machine may be busy); at the end the ratios of
// the speed targets are printed, all taken from this one run.
#include "baselines.hpp"
#include "division_bound.hpp"
#include "workload.hpp"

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

// ---- registration and summary -----------------------------------------------

template <typename F, typename... A> void add(const std::string &name, F f, A... args) {
    benchmark::RegisterBenchmark(name.c_str(), f, name, args...)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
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
}

double get(const std::string &name, const std::string &key) {
    auto it = g_results.find(name);
    if (it == g_results.end() || !it->second.count(key)) return NAN;
    return it->second.at(key);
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
    for (Mode m : kModes) {
        const std::string base = std::string("vantrel/2048/") + bench::mode_name(m) + "/threads:";
        const std::string what = std::string("2048 one thread / ") + cores + " threads (" + bench::mode_name(m) + ")";
        line(what.c_str(), get(base + "1", "ms_per_call") / get(base + cores, "ms_per_call"), ">= 1.8 at 2");
    }
    line("literal vantrel / library, 512 bicubic table, one thread",
         get("literal/vantrel/512/bicubic_table/threads:1", "ms_per_call") /
             get("vantrel/512/bicubic_table/threads:1", g_wall ? "ms_per_call" : "cpu_ms_per_call"),
         ">= 30");
    std::printf("  literal and plain yardsticks give the library's bits: %s\n",
                get("literal/vantrel/512/bicubic_table/threads:1", "same_bits_as_library") == 1.0 &&
                        get("plain/frame_cubic/2048", "same_bits_as_library") == 1.0
                    ? "yes"
                    : "NO (or not run)");
}

} // namespace

int main(int argc, char **argv) {
    for (int k = 1; k < argc; ++k)
        if (std::strcmp(argv[k], "--wall") == 0) {
            g_wall = true;
            for (int m = k; m + 1 < argc; ++m) argv[m] = argv[m + 1];
            --argc;
            break;
        }
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    return 0;
}
