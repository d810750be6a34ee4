#include "isa.hpp"

#include <cpuid.h>

#include <cstdint>

namespace dic {
namespace {

// The state components the operating system saves on a context switch
// (XCR0), or 0 where it does not enable XSAVE for programs.
uint64_t saved_vector_state() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE)) return 0;
    unsigned lo = 0, hi = 0;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

// SSE and AVX state (XMM and the upper YMM halves).
constexpr uint64_t kYmmState = 0x6;
// Those, the opmask registers and the upper ZMM halves and ZMM16-31.
constexpr uint64_t kZmmState = 0xe6;

} // namespace

bool isa_supported(Isa isa) {
    if (isa == Isa::Baseline) return true;
    __builtin_cpu_init();
    const uint64_t state = saved_vector_state();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
                      (state & kYmmState) == kYmmState;
    if (isa == Isa::Avx2) return avx2;
    return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
           (state & kZmmState) == kZmmState;
}

Isa host_isa() {
    static const Isa best = isa_supported(Isa::Avx512) ? Isa::Avx512
                            : isa_supported(Isa::Avx2) ? Isa::Avx2
                                                       : Isa::Baseline;
    return best;
}

} // namespace dic
