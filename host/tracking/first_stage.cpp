// Seeds matched over a wide range and the motion they agree on.
#include "tracking/first_stage.hpp"

#include <omp.h>

#include <algorithm>
#include <cmath>

namespace vantrel_host {
namespace {

// Patch matches: convincing without turning the patch, and at all.
constexpr double convincing_match = 0.6;
constexpr double least_match = 0.45;
// Seeds agree with a seed's motion within this many pixels.
constexpr double seed_agreement = 3.0;
// When at least this many seeds agree with one first-order motion to within
// a pixel, the motion predicts every point's start at once.
constexpr size_t seeds_for_whole_field = 5;

} // namespace

bool first_stage_starts(const PatchMatcher& matcher, const std::vector<GridPoint>& points,
                        const std::vector<PointStatus>& fixed, const std::vector<double>& weakest,
                        SmoothedImage& deformed, int threads, AffineField& motion, std::vector<int32_t>& first,
                        std::vector<double>& starts) {
    first.clear();
    starts.clear();
    const int32_t ref_rows = deformed.rows(), ref_cols = deformed.cols();
    // Candidates: points that may be tracked, with room for a turned patch.
    const int32_t margin = matcher.margin();
    std::vector<size_t> cand;
    for (size_t i = 0; i < points.size(); ++i)
        if (fixed[i] == PointStatus::valid && points[i].x >= margin && points[i].y >= margin &&
            points[i].x < ref_rows - margin && points[i].y < ref_cols - margin)
            cand.push_back(i);
    if (cand.empty()) return false;
    // The best-textured candidate of each cell of a 3 x 3 division of their extent.
    int32_t x0 = points[cand[0]].x, x1 = x0, y0 = points[cand[0]].y, y1 = y0;
    for (size_t i : cand) {
        x0 = std::min(x0, points[i].x), x1 = std::max(x1, points[i].x);
        y0 = std::min(y0, points[i].y), y1 = std::max(y1, points[i].y);
    }
    constexpr int cells = 3;
    std::vector<int64_t> best(cells * cells, -1);
    for (size_t i : cand) {
        const int cx = std::min(cells - 1, static_cast<int>((int64_t(points[i].x) - x0) * cells / (int64_t(x1) - x0 + 1)));
        const int cy = std::min(cells - 1, static_cast<int>((int64_t(points[i].y) - y0) * cells / (int64_t(y1) - y0 + 1)));
        int64_t& b = best[static_cast<size_t>(cx) * cells + static_cast<size_t>(cy)];
        if (b < 0 || weakest[i] > weakest[static_cast<size_t>(b)]) b = static_cast<int64_t>(i);
    }
    std::vector<size_t> seed;
    for (int64_t b : best)
        if (b >= 0) seed.push_back(static_cast<size_t>(b));

    // Matches of the seeds `which` (indices into seed) with these poses,
    // into found where better: as many at once as there are threads, each
    // group's rows made resident first (the rows of a match are a band of
    // the frame; nine such bands at once would cost nine times that).
    std::vector<PatchMatch> found(seed.size());
    const ImageView image = deformed.view();
    const size_t group = static_cast<size_t>(std::max(1, threads));
    const auto match_all = [&](const std::vector<size_t>& which, const std::vector<PatchPose>& poses) {
        for (size_t g = 0; g < which.size(); g += group) {
            const size_t end = std::min(which.size(), g + group);
            std::vector<int32_t> rows;
            for (size_t w = g; w < end; ++w) rows.push_back(points[seed[which[w]]].x);
            matcher.require(deformed, rows, poses);
            omp_set_num_threads(threads);
#pragma omp parallel for schedule(dynamic, 1)
            for (size_t w = g; w < end; ++w) {
                const size_t k = which[w];
                const PatchMatch m = matcher.match(image, points[seed[k]].x, points[seed[k]].y, poses);
                if (m.ncc > found[k].ncc) found[k] = m;
            }
        }
    };
    // Each seed's patch, first as it is.
    std::vector<size_t> every(seed.size());
    for (size_t k = 0; k < seed.size(); ++k) every[k] = k;
    match_all(every, {PatchPose{}});
    // Where that convinces nobody, the best-textured unconvinced seed tries
    // every pose, and the others the poses nearest to what it found.
    std::vector<size_t> weak;
    for (size_t k = 0; k < seed.size(); ++k)
        if (found[k].ncc < convincing_match) weak.push_back(k);
    if (!weak.empty()) {
        const size_t lead = weak[0];
        match_all({lead}, PatchMatcher::pose_sweep(PatchPose{}));
        std::vector<PatchPose> near = PatchMatcher::pose_sweep(found[lead].pose);
        near.resize(std::min<size_t>(near.size(), 9));
        match_all(std::vector<size_t>(weak.begin() + 1, weak.end()), near);
    }
    // The seeds agree on a motion: the hypothesis (a seed's displacement and
    // pose) that most other seeds confirm.
    std::vector<size_t> good;
    for (size_t k = 0; k < seed.size(); ++k)
        if (found[k].ncc >= least_match) good.push_back(k);
    if (good.empty()) return false;
    const auto seed_x = [&](size_t k) { return static_cast<double>(points[seed[k]].x); };
    const auto seed_y = [&](size_t k) { return static_cast<double>(points[seed[k]].y); };
    const auto agrees = [&](size_t k, double pu, double pv) {
        return std::hypot(found[k].ux - pu, found[k].uy - pv) <= seed_agreement;
    };
    // A seed's own hypothesis: its displacement, and its pose's gradient.
    const auto from_seed = [&](size_t h) {
        double g[4];
        found[h].pose.gradient(g);
        return [&, h, g0 = g[0], g1 = g[1], g2 = g[2], g3 = g[3]](size_t k, double& pu, double& pv) {
            const double dx = seed_x(k) - seed_x(h), dy = seed_y(k) - seed_y(h);
            pu = found[h].ux + g0 * dx + g2 * dy;
            pv = found[h].uy + g1 * dx + g3 * dy;
        };
    };
    // The good seeds a hypothesis (a displacement at each seed) agrees with.
    const auto votes_for = [&](const auto& predict) {
        int votes = 0;
        for (size_t k : good) {
            double pu, pv;
            predict(k, pu, pv);
            votes += agrees(k, pu, pv) ? 1 : 0;
        }
        return votes;
    };
    size_t lead = good[0];
    int lead_votes = -1;
    for (size_t h : good) {
        const int votes = votes_for(from_seed(h));
        if (votes > lead_votes || (votes == lead_votes && found[h].ncc > found[lead].ncc)) lead = h, lead_votes = votes;
    }
    // One more hypothesis: the first-order motion through all good seeds. A
    // turn or a strain small enough for the plain patch to match (so no
    // pose is swept) makes each seed's own hypothesis a shift that the
    // seeds far from it do not agree with; the fit through them all sees
    // the gradient. It leads when more seeds agree with it.
    AffineField through;
    const auto from_through = [&](size_t k, double& pu, double& pv) {
        through.displacement(seed_x(k), seed_y(k), pu, pv);
    };
    bool through_leads = false;
    if (good.size() >= 3) {
        std::vector<double> gx, gy, gu, gv;
        for (size_t k : good) {
            gx.push_back(seed_x(k));
            gy.push_back(seed_y(k));
            gu.push_back(found[k].ux);
            gv.push_back(found[k].uy);
        }
        through = fit_affine_field(gx, gy, gu, gv, seed_agreement, nullptr, nullptr);
        through_leads = votes_for(from_through) > lead_votes;
    }
    double lead_g[4];
    found[lead].pose.gradient(lead_g);
    if (through_leads) std::copy(through.g, through.g + 4, lead_g);
    const auto from_lead = from_seed(lead);
    std::vector<double> X, Y, U, V;
    std::vector<size_t> agree;
    for (size_t k : good) {
        double pu, pv;
        if (through_leads)
            from_through(k, pu, pv);
        else
            from_lead(k, pu, pv);
        if (!agrees(k, pu, pv)) continue;
        agree.push_back(k);
        X.push_back(points[seed[k]].x);
        Y.push_back(points[seed[k]].y);
        U.push_back(found[k].ux);
        V.push_back(found[k].uy);
    }
    motion = fit_affine_field(X, Y, U, V, seed_agreement, lead_g, nullptr);
    // With few seeds the fit cannot see a gradient: the pose's stands.
    if (agree.size() < 3)
        for (int k = 0; k < 4; ++k) motion.g[k] = lead_g[k];
    // Seeds that all sit on one first-order motion: it predicts every point.
    double worst = 0.0;
    for (size_t a = 0; a < agree.size(); ++a) {
        double pu, pv;
        motion.displacement(X[a], Y[a], pu, pv);
        worst = std::max(worst, std::hypot(U[a] - pu, V[a] - pv));
    }
    if (agree.size() >= seeds_for_whole_field && worst <= 1.0) {
        for (size_t i = 0; i < points.size(); ++i) {
            if (fixed[i] != PointStatus::valid) continue;
            double pu, pv;
            motion.displacement(points[i].x, points[i].y, pu, pv);
            first.push_back(static_cast<int32_t>(i));
            starts.push_back(pu);
            starts.push_back(pv);
        }
        return true;
    }
    for (size_t k : agree) {
        first.push_back(static_cast<int32_t>(seed[k]));
        starts.push_back(found[k].ux);
        starts.push_back(found[k].uy);
    }
    return true;
}

} // namespace vantrel_host
