// Seed-and-grow tracking of a frame's points in waves of engine calls.
#include "tracking/seed_growth.hpp"

#include "error.hpp"
#include "tracking/affine_motion_fit.hpp"
#include "tracking/outlier_test.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel_host {
namespace {

double subset_size(const EngineContext& ctx, size_t i) {
    const int32_t g = ctx.subsets->group_of[i];
    return static_cast<double>(ctx.subsets->groups[static_cast<size_t>(g)].offsets.size());
}

// A match is refused when it implies more than this many times the frame's
// typical noise, and at least this fraction of the typical subset's
// grey-level deviation.
constexpr double noise_factor = 4.0;
constexpr double noise_floor_fraction = 0.005;

double implied_noise(const EngineContext& ctx, const GrowthState& state, size_t i) {
    return residual_noise((*ctx.stats)[2 * i], state.records[7 * i + 6], subset_size(ctx, i));
}

// Growth out of a few seeds takes a wave per ring of neighbours: hundreds
// on a large image, each touching most of it. Once predict_first points are
// accepted, and again at every fourfold more, the first-order motion through
// them predicts the start of every point not tried yet, in one wave, when
// they sit on it to within predict_tolerance px RMS; the points it misses
// grow from their neighbours as before.
constexpr int64_t predict_first = 64;
constexpr double predict_tolerance = 0.5;

void predict_untried(const EngineContext& ctx, const GrowthRules& rules, GrowthState& state) {
    const std::vector<GridPoint>& points = *ctx.points;
    std::vector<int32_t> which;
    for (size_t i = 0; i < points.size(); ++i)
        if (state.eligible[i] && !state.accepted[i] && state.tries[i] == 0) which.push_back(static_cast<int32_t>(i));
    if (which.empty()) return;
    std::vector<double> X, Y, U, V;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!state.accepted[i]) continue;
        X.push_back(points[i].x);
        Y.push_back(points[i].y);
        U.push_back(state.records[7 * i]);
        V.push_back(state.records[7 * i + 1]);
    }
    std::vector<uint8_t> used;
    const AffineField motion = fit_affine_field(X, Y, U, V, 1.0, nullptr, &used);
    double squares = 0.0;
    size_t fitted = 0;
    for (size_t k = 0; k < X.size(); ++k) {
        if (!used[k]) continue;
        double pu, pv;
        motion.displacement(X[k], Y[k], pu, pv);
        squares += (U[k] - pu) * (U[k] - pu) + (V[k] - pv) * (V[k] - pv);
        ++fitted;
    }
    if (2 * static_cast<int64_t>(fitted) < predict_first ||
        !(std::sqrt(squares / static_cast<double>(fitted)) <= predict_tolerance))
        return;
    std::vector<double> starts;
    for (int32_t i : which) {
        double pu, pv;
        motion.displacement(points[static_cast<size_t>(i)].x, points[static_cast<size_t>(i)].y, pu, pv);
        starts.push_back(pu);
        starts.push_back(pv);
    }
    track_wave(ctx, rules, which, starts, -1, state);
}

double median(std::vector<double> v) {
    const size_t h = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(h), v.end());
    return v[h];
}

// The results of one piece of a wave: each point accepted or refused.
void accept_wave(const EngineContext& ctx, const GrowthRules& rules, const std::vector<int32_t>& which,
                 const std::vector<double>& starts, const std::vector<double>& records,
                 const std::vector<uint8_t>& off_image, int32_t from, GrowthState& state) {
    for (size_t e = 0; e < which.size(); ++e) {
        const size_t i = static_cast<size_t>(which[e]);
        if (state.tries[i] < 3) state.tried_from[i][state.tries[i]] = from;
        ++state.tries[i];
        const double* r = &records[7 * e];
        bool tracked = r[6] != invalid_marker;
        for (int k = 0; k < 7 && tracked; ++k) tracked = std::isfinite(r[k]);
        PointStatus s = PointStatus::valid;
        if (off_image[e])
            s = PointStatus::lost_edge;
        else if (!tracked || !(r[6] >= ctx.settings.min_correlation) ||
                 !(residual_noise((*ctx.stats)[2 * i], r[6], subset_size(ctx, i)) <= rules.noise_limit))
            s = PointStatus::lost_correlation;
        else if (std::hypot(r[0] - starts[2 * e], r[1] - starts[2 * e + 1]) > rules.jump_limit)
            s = PointStatus::lost_outlier;
        state.status[i] = s;
        state.accepted[i] = s == PointStatus::valid ? 1 : 0;
        if (s == PointStatus::valid)
            std::copy(r, r + 7, &state.records[7 * i]);
        else
            std::fill(&state.records[7 * i], &state.records[7 * i] + 7, invalid_marker);
    }
}

} // namespace

GrowthState::GrowthState(const std::vector<PointStatus>& fixed)
    : records(7 * fixed.size(), invalid_marker), status(fixed.size(), PointStatus::lost_no_start),
      accepted(fixed.size(), 0), eligible(fixed.size(), 1), tries(fixed.size(), 0),
      tried_from(fixed.size(), {-2, -2, -2}) {
    for (size_t i = 0; i < fixed.size(); ++i)
        if (fixed[i] != PointStatus::valid) {
            status[i] = fixed[i];
            eligible[i] = 0;
        }
}

double residual_noise(double norm_r, double c, double n) {
    return norm_r * (1.0 - c) * std::sqrt(2.0 / n);
}

int64_t GrowthState::accepted_count() const {
    return std::count(accepted.begin(), accepted.end(), 1);
}

int64_t GrowthState::edge_count() const {
    return std::count(status.begin(), status.end(), PointStatus::lost_edge);
}

bool settle_noise_limit(const EngineContext& ctx, const std::vector<int32_t>& among, GrowthRules& rules,
                        GrowthState& state) {
    std::vector<double> sigma, spread;
    for (int32_t i : among) {
        const size_t k = static_cast<size_t>(i);
        if (!state.accepted[k]) continue;
        sigma.push_back(implied_noise(ctx, state, k));
        spread.push_back((*ctx.stats)[2 * k] / std::sqrt(subset_size(ctx, k)));
    }
    if (sigma.size() < least_for_noise) return false;
    rules.noise_limit = std::max(noise_factor * median(sigma), noise_floor_fraction * median(spread));
    apply_noise_limit(ctx, among, rules, state);
    return true;
}

void apply_noise_limit(const EngineContext& ctx, const std::vector<int32_t>& among, const GrowthRules& rules,
                       GrowthState& state) {
    for (int32_t i : among) {
        const size_t k = static_cast<size_t>(i);
        if (!state.accepted[k] || implied_noise(ctx, state, k) <= rules.noise_limit) continue;
        state.accepted[k] = 0;
        state.status[k] = PointStatus::lost_correlation;
        std::fill(&state.records[7 * k], &state.records[7 * k] + 7, invalid_marker);
    }
}

void track_wave(const EngineContext& ctx, const GrowthRules& rules, const std::vector<int32_t>& which,
                const std::vector<double>& starts, int32_t from, GrowthState& state) {
    if (which.empty()) return;
    ++state.engine_calls;
    if (ctx.waves != nullptr) {
        // Elsewhere, the whole wave at once: the processes there share it out.
        std::vector<double> records;
        std::vector<uint8_t> off_image;
        (*ctx.waves)(which, starts, records, off_image);
        if (records.size() != 7 * which.size() || off_image.size() != which.size())
            throw HostError("a wave came back with " + std::to_string(off_image.size()) + " of its " +
                            std::to_string(which.size()) + " points");
        accept_wave(ctx, rules, which, starts, records, off_image, from, state);
        return;
    }
    // A piece of the wave at a time, so a wave of millions of points holds
    // the records of one piece (a point's result does not depend on which
    // others share its call, nor its acceptance on the others'). The
    // pieces follow the rows the points start from, so each piece reads
    // few blocks of the input and a block is made about once a wave.
    constexpr size_t piece = size_t{1} << 16;
    std::vector<size_t> order(which.size());
    for (size_t e = 0; e < order.size(); ++e) order[e] = e;
    if (which.size() > piece) {
        std::vector<double> start_row(which.size());
        for (size_t e = 0; e < which.size(); ++e)
            start_row[e] = (*ctx.points)[static_cast<size_t>(which[e])].x + starts[2 * e];
        // NaN starts (none is expected) sort last.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return start_row[a] < start_row[b] || (!std::isnan(start_row[a]) && std::isnan(start_row[b]));
        });
    }
    std::vector<int32_t> part;
    std::vector<double> part_starts, records;
    std::vector<uint8_t> off_image;
    for (size_t first = 0; first < which.size(); first += piece) {
        const size_t end = std::min(which.size(), first + piece);
        part.clear();
        part_starts.clear();
        for (size_t k = first; k < end; ++k) {
            part.push_back(which[order[k]]);
            part_starts.push_back(starts[2 * order[k]]);
            part_starts.push_back(starts[2 * order[k] + 1]);
        }
        track_batch(ctx, part, part_starts, records, off_image);
        accept_wave(ctx, rules, part, part_starts, records, off_image, from, state);
    }
}

void grow(const EngineContext& ctx, const PointNeighbours& neighbours, GrowthRules& rules, GrowthState& state) {
    const std::vector<GridPoint>& points = *ctx.points;
    if (neighbours.offsets.size() != points.size() + 1) return;
    std::vector<int32_t> which, from;
    std::vector<double> starts;
    int64_t next_prediction = predict_first;
    for (;;) {
        which.clear();
        from.clear();
        starts.clear();
        for (size_t i = 0; i < points.size(); ++i) {
            if (!state.eligible[i] || state.accepted[i] || state.tries[i] >= rules.max_tries) continue;
            // The best accepted neighbour not started from yet.
            int32_t best = -1;
            for (const int32_t* j = neighbours.begin(i); j != neighbours.end(i); ++j) {
                const size_t jj = static_cast<size_t>(*j);
                if (!state.accepted[jj]) continue;
                const auto& tf = state.tried_from[i];
                if (std::find(tf.begin(), tf.end(), *j) != tf.end()) continue;
                if (best < 0 || state.records[7 * jj + 6] > state.records[7 * static_cast<size_t>(best) + 6])
                    best = *j;
            }
            if (best < 0) continue;
            double u, v;
            predict_from(points, state.records, static_cast<size_t>(best), i, u, v);
            which.push_back(static_cast<int32_t>(i));
            from.push_back(best);
            starts.push_back(u);
            starts.push_back(v);
        }
        if (which.empty()) return;
        // One wave; each point remembers the neighbour it started from.
        track_wave(ctx, rules, which, starts, -1, state);
        for (size_t e = 0; e < which.size(); ++e) {
            const size_t i = static_cast<size_t>(which[e]);
            const uint8_t t = static_cast<uint8_t>(std::min<int>(state.tries[i], 3));
            state.tried_from[i][t - 1] = from[e];
        }
        if (!std::isfinite(rules.noise_limit) && state.accepted_count() >= static_cast<int64_t>(least_for_noise)) {
            std::vector<int32_t> all(points.size());
            for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
            settle_noise_limit(ctx, all, rules, state);
        }
        if (std::isfinite(rules.noise_limit) && state.accepted_count() >= next_prediction) {
            predict_untried(ctx, rules, state);
            next_prediction = 4 * state.accepted_count();
        }
    }
}

} // namespace vantrel_host
