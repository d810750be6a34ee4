// The per-point work of vantrel (search and refinement), one table per
// build (baseline x86-64, AVX2 with FMA, AVX-512); all give the same bits.
#pragma once

#include "call.hpp"
#include "scratch.hpp"
#include "../interpolation/isa.hpp"

namespace dic::engine {

struct EngineKernels {
    void (*search)(const Call &, const PointContext &, const Scratch &, int32_t gu, int32_t gv,
                   double norm_r, double mean_r);
    double (*refine)(const Call &, const PointContext &, const Scratch &);
};

extern const EngineKernels engine_kernels_baseline;
extern const EngineKernels engine_kernels_avx2;
extern const EngineKernels engine_kernels_avx512;

inline const EngineKernels &engine_kernels(Isa isa) {
    return isa == Isa::Avx512 ? engine_kernels_avx512 : isa == Isa::Avx2 ? engine_kernels_avx2 : engine_kernels_baseline;
}

} // namespace dic::engine
