// Exact candidate scores, eight candidates at a time in vector lanes.
// The lanes are GCC vectors inside this file only; no function with such an
// argument or result crosses a build boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "search_exact.hpp"

#include <cmath>

namespace dic::engine {
inline namespace VANTREL_ISA {
namespace {

// Candidates scored together: two groups of four lanes, one candidate per
// lane. Every lane keeps its own sums, each summed from 0 in subset order,
// so each candidate's correlation is exactly the one of three plain passes.
constexpr int kLanes = 4;
using Lanes = double __attribute__((vector_size(8 * kLanes)));

struct Group {
    const double *base; // src + candidate index of lane 0
    bool contiguous;    // lanes read consecutive elements
    int64_t offset[kLanes];
};

VANTREL_INLINE Lanes load(const Group &g, const double *src, int64_t j_index) {
    if (g.contiguous) {
        Lanes v;
        __builtin_memcpy(&v, g.base + j_index, sizeof v);
        return v;
    }
    const double *p = src + j_index;
    return Lanes{p[g.offset[0]], p[g.offset[1]], p[g.offset[2]], p[g.offset[3]]};
}

Group group_at(const int64_t *candidate_index, const double *src, int32_t k) {
    Group g{};
    g.contiguous = true;
    for (int l = 0; l < kLanes; ++l) {
        g.offset[l] = candidate_index[k + l];
        g.contiguous = g.contiguous && g.offset[l] == g.offset[0] + l;
    }
    g.base = src + g.offset[0];
    return g;
}

// Correlations of candidates k .. k + 7 (two groups) into c[k .. k + 7].
#if !defined(__AVX__)
void score_candidates(const double *src, const int64_t *pixel_index, const double *ref_norm,
                      int32_t n, const Group &ga, const Group &gb, double *c) {
    Lanes sa = {}, sb = {};
    for (int32_t j = 0; j < n; ++j) {
        sa = sa + load(ga, src, pixel_index[j]);
        sb = sb + load(gb, src, pixel_index[j]);
    }
    const double nd = static_cast<double>(n);
    const Lanes ma = sa / nd, mb = sb / nd;
    Lanes da = {}, db = {};
    for (int32_t j = 0; j < n; ++j) {
        const Lanes a = load(ga, src, pixel_index[j]) - ma;
        const Lanes b = load(gb, src, pixel_index[j]) - mb;
        da = da + a * a;
        db = db + b * b;
    }
    Lanes na = {}, nb = {};
    for (int l = 0; l < kLanes; ++l) {
        na[l] = std::sqrt(da[l]);
        nb[l] = std::sqrt(db[l]);
    }
    Lanes ca = {}, cb = {};
    for (int32_t j = 0; j < n; ++j) {
        const Lanes a = ref_norm[j] - (load(ga, src, pixel_index[j]) - ma) / na;
        const Lanes b = ref_norm[j] - (load(gb, src, pixel_index[j]) - mb) / nb;
        ca = ca + a * a;
        cb = cb + b * b;
    }
    for (int l = 0; l < kLanes; ++l) {
        c[l] = 1.0 - 0.5 * std::sqrt(ca[l]);
        c[kLanes + l] = 1.0 - 0.5 * std::sqrt(cb[l]);
    }
}
#endif

#if defined(__AVX__)
// Every candidate of the point, eight (two groups) at a time, in one loop
// over the subset per eight: while the divisions of the last pass run for
// block t, the same loop carries the squared deviations of block t + 1 and
// the sums of block t + 2, whose addition chains then hide behind the
// divider. Each block's sums keep their own order and accumulators; past
// the last block the early passes repeat it and are dropped.
void score_pipelined(const double *src, const int64_t *pixel_index, const double *ref_norm, int32_t n,
                     const int64_t *candidate_index, int32_t count, double *c) {
    constexpr int32_t kBlock = 2 * kLanes;
    const int32_t last = (count - 1) / kBlock;
    const auto block = [&](int32_t b, Group g[2]) {
        const int32_t k = (b < last ? b : last) * kBlock;
        g[0] = group_at(candidate_index, src, k);
        g[1] = group_at(candidate_index, src, k + kLanes);
    };
    const double nd = static_cast<double>(n);
    Group g3[2], g2[2], g1[2];
    block(0, g2);
    block(1, g1);
    Lanes m3[2], n3[2], m2[2];
    {
        Lanes s[2] = {};
        for (int32_t j = 0; j < n; ++j)
            for (int i = 0; i < 2; ++i) s[i] = s[i] + load(g2[i], src, pixel_index[j]);
        for (int i = 0; i < 2; ++i) m2[i] = s[i] / nd;
    }
    for (int32_t t = -1; t <= last; ++t) {
        Lanes s1[2] = {}, d2[2] = {}, c3[2] = {};
        if (t < 0) {
            for (int32_t j = 0; j < n; ++j)
                for (int i = 0; i < 2; ++i) {
                    const int64_t p = pixel_index[j];
                    const Lanes a = load(g2[i], src, p) - m2[i];
                    d2[i] = d2[i] + a * a;
                    s1[i] = s1[i] + load(g1[i], src, p);
                }
        } else {
            for (int32_t j = 0; j < n; ++j)
                for (int i = 0; i < 2; ++i) {
                    const int64_t p = pixel_index[j];
                    const Lanes r = ref_norm[j] - (load(g3[i], src, p) - m3[i]) / n3[i];
                    c3[i] = c3[i] + r * r;
                    const Lanes a = load(g2[i], src, p) - m2[i];
                    d2[i] = d2[i] + a * a;
                    s1[i] = s1[i] + load(g1[i], src, p);
                }
            for (int i = 0; i < 2; ++i)
                for (int l = 0; l < kLanes; ++l) c[t * kBlock + i * kLanes + l] = 1.0 - 0.5 * std::sqrt(c3[i][l]);
        }
        for (int i = 0; i < 2; ++i) {
            g3[i] = g2[i];
            m3[i] = m2[i];
            for (int l = 0; l < kLanes; ++l) n3[i][l] = std::sqrt(d2[i][l]);
            g2[i] = g1[i];
            m2[i] = s1[i] / nd;
        }
        block(t + 3, g1);
    }
}
#endif

} // namespace

void score_exactly(const double *src, const int64_t *pixel_index, const double *ref_norm, int32_t n,
                   const int64_t *candidate_index, int32_t count, double *c) {
    if (count <= 0) return;
#if defined(__AVX__)
    score_pipelined(src, pixel_index, ref_norm, n, candidate_index, count, c);
#else
    // The baseline build has too few registers for the pipeline.
    for (int32_t k = 0; k < count; k += 2 * kLanes)
        score_candidates(src, pixel_index, ref_norm, n, group_at(candidate_index, src, k),
                         group_at(candidate_index, src, k + kLanes), c + k);
#endif
}

} // namespace VANTREL_ISA
} // namespace dic::engine
