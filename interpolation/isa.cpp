#include "isa.hpp"

namespace dic {

bool isa_supported(Isa isa) {
    if (isa == Isa::Baseline) return true;
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

Isa host_isa() { return isa_supported(Isa::Avx2) ? Isa::Avx2 : Isa::Baseline; }

} // namespace dic
