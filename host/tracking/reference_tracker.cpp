// Tracking a fixed set of points through a sequence: prior or first stage,
// resampling through the whole-image motion, seed-and-grow, checks.
#include "tracking/reference_tracker.hpp"

#include "error.hpp"
#include "filters/bspline_sampling.hpp"
#include "filters/bspline_table.hpp"
#include "tracking/first_stage.hpp"
#include "tracking/memory_budget.hpp"
#include "tracking/outlier_test.hpp"
#include "tracking/patch_matcher.hpp"
#include "tracking/reference_stats.hpp"
#include "tracking/run_memory.hpp"
#include "tracking/seed_growth.hpp"

#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vantrel_host {
namespace {

// A point whose weakest gradient sum is below this fraction of the median
// point's has too little texture to be tracked (a flat, textureless area),
// and so has one whose subset is more than this fraction flat: the rim of a
// hole holds strong gradients, but a subset half in the hole matches with
// errors of tenths of a pixel that its correlation does not show.
constexpr double texture_fraction = 0.02;
constexpr double max_flat_fraction = 0.3;
// A valid point's predicted random error may not exceed this (px).
constexpr double max_uncertainty = 0.1;
// The deformed image is resampled through the whole-image motion when its
// gradient exceeds this; below, the engine's refinement absorbs it.
constexpr double resample_gradient = 0.04;
// A prior whose first wave keeps less than this fraction of its points no
// longer fits the frame: the first stage runs. Without a prior, no motion is
// tried first and must keep this much more to stand.
constexpr double prior_keep_fraction = 0.5;
constexpr double still_keep_fraction = 0.9;
// The probe of no motion: one point in this many (when it makes at least
// probe_least points), and the share of them it must keep for the full try.
constexpr size_t probe_stride = 16;
constexpr size_t probe_least = 64;
constexpr double probe_keep_fraction = 0.75;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Records of the resampled image mapped back to the deformed image: the
// point goes to X + u' in the resampled image and to motion(X + u') in the
// deformed one, and the gradients compose as (I + G)(I + grad u') - I.
void compose(const AffineField& m, double X, double Y, double* r) {
    double px, py;
    m.displacement(X + r[0], Y + r[1], px, py);
    const double u = r[0] + px, v = r[1] + py;
    // J' = [[r2, r4], [r3, r5]], G = [[g0, g2], [g1, g3]]; J = G + J' + G J'.
    const double j00 = r[2], j10 = r[3], j01 = r[4], j11 = r[5];
    const double* g = m.g;
    r[0] = u;
    r[1] = v;
    r[2] = g[0] + j00 + (g[0] * j00 + g[2] * j10);
    r[3] = g[1] + j10 + (g[1] * j00 + g[3] * j10);
    r[4] = g[2] + j01 + (g[0] * j01 + g[2] * j11);
    r[5] = g[3] + j11 + (g[1] * j01 + g[3] * j11);
}

// Whether the point's deformed subset (its extent's corners under its
// first-order shape) stays deformed_margin pixels inside the image.
bool subset_inside(const GridPoint& p, const OffsetExtent& e, const double* r, int32_t rows, int32_t cols) {
    for (int dx : {e.min_dx, e.max_dx})
        for (int dy : {e.min_dy, e.max_dy}) {
            const double x = p.x + dx + r[0] + r[2] * dx + r[4] * dy;
            const double y = p.y + dy + r[1] + r[3] * dx + r[5] * dy;
            if (!(x >= deformed_margin && x <= rows - 1 - deformed_margin && y >= deformed_margin &&
                  y <= cols - 1 - deformed_margin))
                return false;
        }
    return true;
}

// The frame's B-spline coefficients; a frame made a band of rows at a time
// gives them a checkpoint's rows after another, with the same bits, so its
// smoothed rows are never all held at once.
std::vector<double> frame_coefficients(SmoothedImage& frame) {
    const int32_t rows = frame.rows(), cols = frame.cols();
    if (frame.whole()) return bspline_coefficients(frame.view().pixels, rows, cols);
    const ColumnCoefficients columns(frame.view().pixels, rows, cols,
                                     [&frame](int32_t lo, int32_t hi) { frame.require(lo, hi); });
    std::vector<double> out(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    constexpr int32_t band = ColumnCoefficients::kColumnCheckpoint;
    for (int32_t lo = 0; lo < rows; lo += band) {
        const int32_t hi = std::min(rows, lo + band);
        const auto [first, end] = columns.rows_read(lo, hi);
        frame.require(first, end);
        columns.coefficients(lo, hi, out.data() + static_cast<size_t>(lo) * static_cast<size_t>(cols));
    }
    return out;
}

double median_of(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

} // namespace

struct ReferenceTracker::Attempt {
    GrowthState growth;
    AffineField motion;
    bool resampled = false;
    double first_kept = 0;  // fraction of the first wave accepted
    double noise_limit = std::numeric_limits<double>::infinity();  // the limit its matches were held to
};

ReferenceTracker::ReferenceTracker(Image reference_image, const std::vector<GridPoint>& candidates,
                                 const TrackSettings& settings, const Image* mask)
    : settings_(settings) {
    validate_settings(settings_, reference_image.rows, reference_image.cols);
    reference_ = SmoothedImage(std::move(reference_image), settings_.prefilter, effective_threads(settings_));
    prepare(candidates, mask);
}

ReferenceTracker::ReferenceTracker(ImageSamples reference_samples, const std::vector<GridPoint>& candidates,
                                 const TrackSettings& settings, const Image* mask)
    : settings_(settings) {
    validate_settings(settings_, reference_samples.rows(), reference_samples.cols());
    const int64_t pixels = int64_t{reference_samples.rows()} * reference_samples.cols();
    sample_bytes_ = std::max<int64_t>(1, static_cast<int64_t>(reference_samples.bytes()) / std::max<int64_t>(1, pixels));
    page_budget_ = smoothed_page_budget(run_shape(reference_samples.rows(), reference_samples.cols(),
                                                  static_cast<int64_t>(candidates.size())));
    reference_ = SmoothedImage(std::move(reference_samples), settings_.prefilter, effective_threads(settings_),
                               page_budget_);
    prepare(candidates, mask);
}

void ReferenceTracker::prepare(const std::vector<GridPoint>& candidates, const Image* mask) {
    const int32_t height = reference_.rows(), width = reference_.cols();
    if (mask != nullptr && (mask->rows != height || mask->cols != width))
        throw HostError("--mask: mask is " + std::to_string(mask->rows) + " x " + std::to_string(mask->cols) +
                        ", the images are " + std::to_string(height) + " x " + std::to_string(width));
    search_ = make_search_offsets(settings_.search_radius);
    const std::vector<pixel_offset> full = make_subset_offsets(settings_.subset_size, settings_.shape);
    const OffsetExtent full_ext = offset_extent(full);
    kept_.reserve(candidates.size());
    points_.reserve(candidates.size());
    for (const GridPoint& p : candidates) {
        // Kept when its reference subset lies inside the image (in 64 bits:
        // a candidate may lie anywhere in the int32 range); whether its
        // deformed subset does is a question of each frame (lost:edge).
        const long long x = p.x, y = p.y;
        const bool keep = x + full_ext.min_dx >= 0 && x + full_ext.max_dx < height && y + full_ext.min_dy >= 0 &&
                          y + full_ext.max_dy < width;
        if (keep)
            points_.push_back(p);
        else
            ++dropped_;
        if (keep && window_inside(height, width, p.x, p.y, 0.0, 0.0, offset_extent({{0, 0}}), full_ext)) ++at_rest_;
        kept_.push_back(keep ? 1 : 0);
    }
    subsets_ = cut_subsets(points_, full, mask, 0.5);
    std::vector<double> flat;  // per point: the fraction of its subset that is flat
    measure_subsets(full_ext, flat);
    neighbours_ = find_neighbours(points_);
    fixed_status_.assign(points_.size(), PointStatus::valid);
    std::vector<double> weakest;
    for (size_t i = 0; i < points_.size(); ++i)
        if (subsets_.group_of[i] >= 0) weakest.push_back(weakest_[i]);
    const double typical = median_of(std::move(weakest));
    for (size_t i = 0; i < points_.size(); ++i) {
        if (subsets_.group_of[i] < 0)
            fixed_status_[i] = PointStatus::lost_mask;
        else if (!(weakest_[i] >= texture_fraction * typical) || !(weakest_[i] > 0.0) || flat[i] > max_flat_fraction)
            fixed_status_[i] = PointStatus::lost_texture;
    }
    input_budget_ = deformed_input_budget(run_shape(height, width, static_cast<int64_t>(points_.size()) + dropped_));
}

RunShape ReferenceTracker::run_shape(int32_t rows, int32_t cols, int64_t candidates) const {
    RunShape run{rows, cols, settings_, candidates};
    run.settings.memory = memory_aim(settings_);
    run.sample_bytes = sample_bytes_;
    return run;
}

// The points' reference statistics and texture, a band of rows at a time
// (the reference may be made a band at a time): first the image's flat
// level, then the points in the order of their rows.
void ReferenceTracker::measure_subsets(const OffsetExtent& extent, std::vector<double>& flat) {
    constexpr int32_t band = 256;
    const int32_t height = reference_.rows();
    std::vector<double> energy;
    for (int32_t x0 = 0; x0 < height; x0 += band) {
        const int32_t x1 = std::min(height, x0 + band);
        reference_.require(int64_t{x0} - 1, int64_t{x1} + 1);  // central differences
        append_gradient_energy(reference_.view(), x0, x1, energy);
    }
    const double flat_level = flat_level_of(energy);
    energy = {};
    const size_t n = points_.size();
    stats_.assign(n * 2, 0.0);
    weakest_.assign(n, 0.0);
    flat.assign(n, 0.0);
    std::vector<SubsetTexture> texture(n);  // of the band's points
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return points_[a].x < points_[b].x; });
    std::vector<std::vector<size_t>> by_group(subsets_.groups.size());
    for (size_t a = 0; a < n;) {
        size_t b = a;
        while (b < n && points_[order[b]].x < int64_t{points_[order[a]].x} + band) ++b;
        const std::vector<size_t> which(order.begin() + static_cast<std::ptrdiff_t>(a),
                                        order.begin() + static_cast<std::ptrdiff_t>(b));
        reference_.require(int64_t{points_[order[a]].x} + extent.min_dx - 1,
                           int64_t{points_[order[b - 1]].x} + extent.max_dx + 2);
        const ImageView view = reference_.view();
        for (auto& members : by_group) members.clear();
        for (size_t i : which)
            if (subsets_.group_of[i] >= 0) by_group[static_cast<size_t>(subsets_.group_of[i])].push_back(i);
        for (size_t g = 0; g < by_group.size(); ++g) {
            if (by_group[g].empty()) continue;
            std::vector<GridPoint> members;
            for (size_t i : by_group[g]) members.push_back(points_[i]);
            const std::vector<double> st = compute_reference_stats(view, members, subsets_.groups[g].offsets);
            for (size_t k = 0; k < by_group[g].size(); ++k) {
                stats_[2 * by_group[g][k]] = st[9 * k + 7];
                stats_[2 * by_group[g][k] + 1] = st[9 * k + 8];
            }
        }
        subset_texture_of(view, points_, subsets_, flat_level, which, texture);
        for (size_t i : which) {
            weakest_[i] = texture[i].weakest();
            flat[i] = texture[i].flat;
        }
        a = b;
    }
}

double ReferenceTracker::subset_pixels(size_t i) const {
    return static_cast<double>(subsets_.groups[static_cast<size_t>(subsets_.group_of[i])].offsets.size());
}

ReferenceTracker::~ReferenceTracker() = default;
ReferenceTracker::ReferenceTracker(ReferenceTracker&&) noexcept = default;
ReferenceTracker& ReferenceTracker::operator=(ReferenceTracker&&) noexcept = default;

void ReferenceTracker::set_state(const std::vector<double>& records) {
    if (records.size() != 7 * points_.size())
        throw HostError("records: " + std::to_string(records.size()) + " doubles, the tracker's " +
                        std::to_string(points_.size()) + " points need " + std::to_string(7 * points_.size()));
    state_ = records;
    // A record that is not a usable displacement is no prior.
    for (size_t i = 0; i < points_.size(); ++i) {
        double* r = &state_[7 * i];
        bool ok = r[6] != invalid_marker;
        for (int k = 0; k < 7 && ok; ++k) ok = std::isfinite(r[k]) && std::fabs(r[k]) < 1e9;
        if (!ok) std::fill(r, r + 7, invalid_marker);
    }
}

void ReferenceTracker::release_buffers() {
    input_.release();
    input_is_plain_ = false;
    reference_.give_back();
    matcher_.reset();
}

// Made on first use (a tracker is used by one thread at a time).
const std::vector<double>& ReferenceTracker::state() const {
    if (state_.empty()) state_.assign(7 * points_.size(), invalid_marker);
    return state_;
}

void ReferenceTracker::update_prior(const std::vector<double>& records, const std::vector<uint8_t>& valid) {
    state();
    for (size_t i = 0; i < points_.size(); ++i)
        if (valid[i]) std::copy(&records[7 * i], &records[7 * i] + 7, &state_[7 * i]);
}

ReferenceTracker::Attempt ReferenceTracker::attempt(SmoothedImage& deformed, const AffineField& motion,
                                                  std::vector<int32_t> first, std::vector<double> first_starts,
                                                  FrameResult& out,
                                                  bool capture_engine, bool first_wave_only) {
    const int threads = effective_threads(settings_);
    Attempt a{GrowthState(fixed_status_), motion, motion.largest_gradient() > resample_gradient, 0.0};
    const int32_t reach = input_reach(settings_.subset_size, settings_.search_radius);
    const double made_before = input_.make_seconds();
    const auto t0 = std::chrono::steady_clock::now();
    if (a.resampled) {
        // The deformed image seen through the motion: resampled(y) =
        // deformed(y + motion's displacement at y).
        omp_set_num_threads(threads);
        const double* g = motion.g;
        const double m[6] = {motion.cx + motion.tx - (1.0 + g[0]) * motion.cx - g[2] * motion.cy, 1.0 + g[0], g[2],
                             motion.cy + motion.ty - g[1] * motion.cx - (1.0 + g[3]) * motion.cy, g[1], 1.0 + g[3]};
        resampled_ = SmoothedImage{};
        Image resampled;
        resampled.rows = deformed.rows();
        resampled.cols = deformed.cols();
        {
            const std::vector<double> coeffs = frame_coefficients(deformed);
            resampled.pixels = bspline_resample_affine(coeffs.data(), deformed.rows(), deformed.cols(), m);
        }
        resampled_ = SmoothedImage(std::move(resampled), 0.0, threads);
        input_.reset(resampled_, settings_.mode, threads, input_budget_, reach);
        input_is_plain_ = false;
    } else {
        a.motion = AffineField{};
        plain_input(deformed);
    }
    out.prepare_seconds += seconds_since(t0);

    const auto t1 = std::chrono::steady_clock::now();
    EngineOutput engine;
    const EngineContext ctx = engine_context(a.resampled ? &a.motion : nullptr, capture_engine ? &engine : nullptr);
    GrowthRules rules;

    // The first wave's starts in the resampled image's coordinates.
    std::vector<int32_t> which;
    std::vector<double> starts;
    for (size_t e = 0; e < first.size(); ++e) {
        const size_t i = static_cast<size_t>(first[e]);
        if (!a.growth.eligible[i]) continue;
        double u = first_starts[2 * e], v = first_starts[2 * e + 1];
        if (a.resampled) {
            double X, Y;
            a.motion.inverse(points_[i].x + u, points_[i].y + v, X, Y);
            u = X - points_[i].x;
            v = Y - points_[i].y;
        }
        which.push_back(first[e]);
        starts.push_back(u);
        starts.push_back(v);
    }
    first = {};  // the first wave's lists go back once tracked
    first_starts = {};
    track_wave(ctx, rules, which, starts, -1, a.growth);
    starts = {};
    // The frame's noise: from the first wave when most of it was accepted
    // (then most of its matches are right); else the noise known from an
    // earlier attempt or frame. A large first wave that mostly failed, with
    // no noise known, proves nothing about what it accepted: a match of a
    // subset turned by 20 degrees passes 0.6 anywhere. A small one (seeds)
    // leaves the noise to the growth, once it has accepted enough points.
    int64_t first_found = 0;
    for (int32_t i : which) first_found += a.growth.accepted[static_cast<size_t>(i)];
    const bool mostly_found = 2 * static_cast<size_t>(first_found) >= which.size();
    if (!(mostly_found && settle_noise_limit(ctx, which, rules, a.growth))) {
        if (std::isfinite(frame_noise_limit_)) {
            rules.noise_limit = frame_noise_limit_;
            apply_noise_limit(ctx, which, rules, a.growth);
        } else if (which.size() >= least_for_noise) {
            rules.noise_limit = 0.0;
            apply_noise_limit(ctx, which, rules, a.growth);
        }
    }
    int64_t first_accepted = 0;
    for (int32_t i : which) first_accepted += a.growth.accepted[static_cast<size_t>(i)];
    a.first_kept = which.empty() ? 0.0 : static_cast<double>(first_accepted) / static_cast<double>(which.size());
    a.noise_limit = rules.noise_limit;
    if (rules.noise_limit > 0.0 && std::isfinite(rules.noise_limit)) frame_noise_limit_ = rules.noise_limit;
    // Blocks of the input made while the waves ran count as preparation.
    const auto made_since = [&] { return input_.make_seconds() - made_before; };
    if (first_wave_only) {
        out.track_seconds += seconds_since(t1) - made_since();
        out.prepare_seconds += made_since();
        out.engine_calls += a.growth.engine_calls;
        out.engine_output += engine.text;
        out.engine_lines += engine.lines;
        return a;
    }
    which = {};  // given back before the growth (tens of MB on millions of points)
    grow(ctx, neighbours_, rules, a.growth);
    // Outliers out; their neighbours get a second say; then a last test.
    for (int round = 0; round < 3; ++round) {
        const std::vector<int32_t> outliers = find_outliers(points_, neighbours_, a.growth.records, a.growth.accepted);
        if (outliers.empty()) break;
        for (int32_t i : outliers) {
            const size_t k = static_cast<size_t>(i);
            a.growth.accepted[k] = 0;
            a.growth.status[k] = PointStatus::lost_outlier;
            std::fill(&a.growth.records[7 * k], &a.growth.records[7 * k] + 7, invalid_marker);
        }
        if (round < 2) grow(ctx, neighbours_, rules, a.growth);
    }
    a.noise_limit = rules.noise_limit;
    if (rules.noise_limit > 0.0 && std::isfinite(rules.noise_limit)) frame_noise_limit_ = rules.noise_limit;
    out.track_seconds += seconds_since(t1) - made_since();
    out.prepare_seconds += made_since();
    out.engine_calls += a.growth.engine_calls;
    out.engine_output += engine.text;
    out.engine_lines += engine.lines;
    return a;
}

void ReferenceTracker::plain_input(SmoothedImage& deformed) {
    if (input_is_plain_) return;
    input_.reset(deformed, settings_.mode, effective_threads(settings_), input_budget_,
                 input_reach(settings_.subset_size, settings_.search_radius));
    input_is_plain_ = true;
    ++plain_inputs_;
}

void ReferenceTracker::run_waves_with(WaveRunner runner) {
    if (runner && settings_.mode != InterpMode::bspline_table)
        throw HostError("--mode: waves run elsewhere read the B-spline table (the default mode)");
    if (runner && subsets_.groups.size() > 1)
        throw HostError("--mask: waves run elsewhere take the full subset (no mask)");
    wave_runner_ = std::move(runner);
}

EngineContext ReferenceTracker::engine_context(const AffineField* resampled_through, EngineOutput* engine) {
    EngineContext ctx;
    ctx.reference = &reference_;
    ctx.input = &input_;
    ctx.points = &points_;
    ctx.subsets = &subsets_;
    ctx.stats = &stats_;
    ctx.search = search_;
    ctx.settings = engine_settings(settings_, input_.form());
    ctx.resampled_through = resampled_through;
    ctx.engine_output = engine;
    // A resampled frame is the tracker's own: its waves run here.
    if (wave_runner_ && resampled_through == nullptr) ctx.waves = &wave_runner_;
    return ctx;
}

// Points that an attempt on the resampled frame lost at the edge. The
// resampled frame holds nothing where the motion takes it beyond the
// frame's edges, and a point's axis-aligned window near an edge reaches
// there although its turned subset lies inside the frame. Such points get
// a try on the frame itself, grown from their accepted neighbours (whose
// records are mapped back to the frame first, so the attempt's records
// are the frame's from here on), held to the attempt's noise limit and
// refused where the outlier test finds them out of line.
void ReferenceTracker::edges_on_the_frame(SmoothedImage& deformed, Attempt& a, FrameResult& out, bool capture_engine) {
    if (!a.resampled) return;
    GrowthState& g = a.growth;
    const size_t n = points_.size();
    for (size_t i = 0; i < n; ++i)
        if (g.accepted[i]) compose(a.motion, points_[i].x, points_[i].y, &g.records[7 * i]);
    a.resampled = false;
    GrowthState edge = g;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        const bool retry = g.eligible[i] && g.status[i] == PointStatus::lost_edge;
        edge.eligible[i] = retry ? 1 : 0;
        if (!retry) continue;
        edge.tries[i] = 0;
        edge.tried_from[i] = {-2, -2, -2};
        ++count;
    }
    if (count == 0 || !(a.noise_limit > 0.0 && std::isfinite(a.noise_limit))) return;
    const auto t0 = std::chrono::steady_clock::now();
    const double made_before = input_.make_seconds();
    plain_input(deformed);
    const double reset_seconds = seconds_since(t0);
    const auto t1 = std::chrono::steady_clock::now();
    EngineOutput engine;
    const EngineContext ctx = engine_context(nullptr, capture_engine ? &engine : nullptr);
    GrowthRules rules;
    rules.noise_limit = a.noise_limit;
    grow(ctx, neighbours_, rules, edge);
    for (int32_t i : find_outliers(points_, neighbours_, edge.records, edge.accepted)) {
        const size_t k = static_cast<size_t>(i);
        if (!edge.eligible[k]) continue;
        edge.accepted[k] = 0;
        edge.status[k] = PointStatus::lost_outlier;
        std::fill(&edge.records[7 * k], &edge.records[7 * k] + 7, invalid_marker);
    }
    for (size_t i = 0; i < n; ++i) {
        if (!edge.eligible[i]) continue;
        g.status[i] = edge.status[i];
        g.accepted[i] = edge.accepted[i];
        std::copy(&edge.records[7 * i], &edge.records[7 * i] + 7, &g.records[7 * i]);
    }
    out.engine_calls += edge.engine_calls - g.engine_calls;
    g.engine_calls = edge.engine_calls;
    const double made = input_.make_seconds() - made_before;
    out.prepare_seconds += reset_seconds + made;
    out.track_seconds += seconds_since(t1) - made;
    out.engine_output += engine.text;
    out.engine_lines += engine.lines;
}

bool ReferenceTracker::seeds(SmoothedImage& deformed, AffineField& motion, std::vector<int32_t>& first,
                            std::vector<double>& starts) {
    if (!matcher_) {
        matcher_ = std::make_unique<PatchMatcher>(reference_, PatchMatcher::half_for(settings_.subset_size),
                                                  PatchMatcher::range_for(reference_.rows(), reference_.cols()));
    }
    const bool found = first_stage_starts(*matcher_, points_, fixed_status_, weakest_, deformed,
                                          effective_threads(settings_), motion, first, starts);
    // Made again when a frame needs it: frames with a prior do not.
    matcher_.reset();
    return found;
}

void ReferenceTracker::check_size(int32_t rows, int32_t cols) const {
    if (rows != reference_.rows() || cols != reference_.cols())
        throw HostError("image is " + std::to_string(rows) + " x " + std::to_string(cols) + ", the reference is " +
                        std::to_string(reference_.rows()) + " x " + std::to_string(reference_.cols()));
}

FrameResult ReferenceTracker::track(const Image& deformed, bool capture_engine) {
    check_size(deformed.rows, deformed.cols);
    const auto t0 = std::chrono::steady_clock::now();
    // The frame itself when there is no pre-filter: no copy.
    SmoothedImage frame = settings_.prefilter > 0.0
                              ? SmoothedImage(Image(deformed), settings_.prefilter, effective_threads(settings_))
                              : SmoothedImage::borrowing(deformed);
    return track_smoothed(frame, capture_engine, seconds_since(t0));
}

FrameResult ReferenceTracker::track(Image&& deformed, bool capture_engine) {
    check_size(deformed.rows, deformed.cols);
    const auto t0 = std::chrono::steady_clock::now();
    SmoothedImage frame(std::move(deformed), settings_.prefilter, effective_threads(settings_));
    return track_smoothed(frame, capture_engine, seconds_since(t0));
}

FrameResult ReferenceTracker::track(ImageSamples&& deformed, bool capture_engine) {
    check_size(deformed.rows(), deformed.cols());
    if (page_budget_ == 0) {
        // The reference is held whole: so is the frame.
        return track(std::move(deformed).to_image(), capture_engine);
    }
    SmoothedImage frame(std::move(deformed), settings_.prefilter, effective_threads(settings_), page_budget_);
    return track_smoothed(frame, capture_engine, 0.0);
}

FrameResult ReferenceTracker::track_smoothed(SmoothedImage& smoothed, bool capture_engine, double prepare_seconds) {
    const size_t n = points_.size();
    FrameResult out;
    out.prepare_seconds = prepare_seconds;
    auto t0 = std::chrono::steady_clock::now();

    // The prior: every point with a last good record.
    std::vector<int32_t> known;
    std::vector<double> X, Y, U, V, known_starts;
    size_t trackable = 0;
    for (size_t i = 0; i < n; ++i) {
        if (fixed_status_[i] != PointStatus::valid) continue;
        ++trackable;
        if (state_.empty()) continue;
        const double* r = &state_[7 * i];
        if (r[6] == invalid_marker) continue;
        known.push_back(static_cast<int32_t>(i));
        X.push_back(points_[i].x);
        Y.push_back(points_[i].y);
        U.push_back(r[0]);
        V.push_back(r[1]);
        known_starts.push_back(r[0]);
        known_starts.push_back(r[1]);
    }
    const bool have_prior = !known.empty() && known.size() * 20 >= trackable;
    input_is_plain_ = false;
    frame_noise_limit_ = std::numeric_limits<double>::infinity();
    std::optional<Attempt> best;
    double needed = prior_keep_fraction;
    std::vector<int32_t> all;
    for (size_t i = 0; i < n; ++i)
        if (fixed_status_[i] == PointStatus::valid) all.push_back(static_cast<int32_t>(i));
    const auto at_rest = [&] {
        return attempt(smoothed, AffineField{}, all, std::vector<double>(2 * all.size(), 0.0), out, capture_engine);
    };
    bool tried_at_rest = false;
    if (have_prior) {
        const AffineField motion = fit_affine_field(X, Y, U, V, 2.0, nullptr, nullptr);
        X = Y = U = V = {};
        best = attempt(smoothed, motion, std::move(known), std::move(known_starts), out, capture_engine);
    } else if (!all.empty()) {
        // No prior: the cheapest guess first, no motion at all. It stands
        // only when it holds nearly everywhere; otherwise the first stage.
        // Where the specimen has moved, every point fails it at the price
        // of a full refinement (and their neighbours retry): a sparse probe
        // of one point in probe_stride says first whether it is worth it.
        needed = still_keep_fraction;
        bool worth_it = true;
        if (all.size() >= probe_stride * probe_least) {
            std::vector<int32_t> probe;
            for (size_t e = 0; e < all.size(); e += probe_stride) probe.push_back(all[e]);
            worth_it = attempt(smoothed, AffineField{}, probe, std::vector<double>(2 * probe.size(), 0.0), out,
                               capture_engine, true)
                           .first_kept >= probe_keep_fraction;
        }
        if (worth_it) {
            best = at_rest();
            tried_at_rest = true;
        }
    }
    if (!best || best->first_kept < needed) {
        t0 = std::chrono::steady_clock::now();
        AffineField motion;
        std::vector<int32_t> first;
        std::vector<double> starts;
        // The first stage reads bands of both images: a table in blocks
        // makes room for them (made again where the next attempt asks).
        if (input_.blocks() > 1) input_.give_back();
        const bool seeded = seeds(smoothed, motion, first, starts);
        out.first_stage = true;
        out.start_seconds = seconds_since(t0);
        if (seeded) {
            Attempt a = attempt(smoothed, motion, std::move(first), std::move(starts), out, capture_engine);
            if (!best || a.growth.accepted_count() > best->growth.accepted_count()) best = std::move(a);
        }
        // When the probe ruled out no motion but the first stage did not
        // account for nearly every point either, no motion gets its full
        // try after all, and the attempt that keeps more points stands.
        if (!have_prior && !tried_at_rest && !all.empty() &&
            !(best && static_cast<double>(best->growth.accepted_count() + best->growth.edge_count()) >=
                          still_keep_fraction * static_cast<double>(all.size()))) {
            Attempt a = at_rest();
            if (!best || a.growth.accepted_count() >= best->growth.accepted_count()) best = std::move(a);
        }
    }

    if (best) edges_on_the_frame(smoothed, *best, out, capture_engine);
    // The table's blocks hold this frame's numbers only: a table in blocks
    // gives them back before the frame's results are made.
    if (input_.blocks() > 1) input_.give_back();

    // The frame's result, mapped back to the deformed image (the attempt's
    // records taken over: they are not needed twice).
    out.valid.assign(n, 0);
    out.status = fixed_status_;
    out.uncertainty.assign(n, std::numeric_limits<double>::quiet_NaN());
    if (best) {
        out.records = std::move(best->growth.records);
        for (size_t i = 0; i < n; ++i) {
            out.status[i] = best->growth.status[i];
            double* r = &out.records[7 * i];
            if (!best->growth.accepted[i]) {
                std::fill(r, r + 7, invalid_marker);
                continue;
            }
            if (best->resampled) compose(best->motion, points_[i].x, points_[i].y, r);
            const OffsetExtent& e = subsets_.groups[static_cast<size_t>(subsets_.group_of[i])].extent;
            if (!subset_inside(points_[i], e, r, reference_.rows(), reference_.cols())) {
                out.status[i] = PointStatus::lost_edge;
                std::fill(r, r + 7, invalid_marker);
            }
        }
        best.reset();  // its records are the frame's now; the rest goes back
    } else {
        out.records.assign(7 * n, invalid_marker);
        for (size_t i = 0; i < n; ++i)
            if (out.status[i] == PointStatus::valid) out.status[i] = PointStatus::lost_no_start;
    }
    // The noise, from how far the matched subsets are from identical: for a
    // right match, 1 - c = sigma sqrt(n / 2) / norm_r.
    std::vector<double> sigma;
    sigma.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (out.status[i] == PointStatus::valid)
            sigma.push_back(residual_noise(stats_[2 * i], out.records[7 * i + 6], subset_pixels(i)));
    out.noise = median_of(std::move(sigma));
    for (size_t i = 0; i < n; ++i) {
        if (out.status[i] != PointStatus::valid) continue;
        out.uncertainty[i] = predicted_error(weakest_[i], out.noise);
        if (!(out.uncertainty[i] <= max_uncertainty)) {
            out.status[i] = PointStatus::lost_texture;
            out.uncertainty[i] = std::numeric_limits<double>::quiet_NaN();
            std::fill(&out.records[7 * i], &out.records[7 * i] + 7, invalid_marker);
        }
    }
    state();  // the prior of the next frame, made now when none was known
    for (size_t i = 0; i < n; ++i) {
        const bool ok = out.status[i] == PointStatus::valid;
        out.valid[i] = ok ? 1 : 0;
        out.valid_count += ok ? 1 : 0;
        ++out.counts[static_cast<size_t>(out.status[i])];
        if (ok) std::copy(&out.records[7 * i], &out.records[7 * i] + 7, &state_[7 * i]);
    }
    out.left_image = static_cast<int>(out.counts[static_cast<size_t>(PointStatus::lost_edge)]);
    resampled_ = SmoothedImage{};
    return out;
}

} // namespace vantrel_host
