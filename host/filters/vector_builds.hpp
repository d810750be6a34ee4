// Vectors in the filters' hot loops, built for AVX-512, AVX2 and baseline.
//
// Each hot loop is compiled for AVX-512, for AVX2 and for baseline x86-64,
// the build picked by the CPU when the program loads, and carries eight
// independent outputs side by side in a Vec. Every build does the same
// operations in the same order, each rounded on its own (the host compiles
// with -ffp-contract=off, so none fuses a multiply and an add): only the
// instructions differ.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VANTREL_HOST_VECTOR_BUILDS __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VANTREL_HOST_VECTOR_BUILDS
#endif

namespace vantrel_host::vec {

// Eight doubles; arithmetic on it is element by element, and with a double
// on every element. No function takes or returns one by value (the builds
// would pass it differently): memory is read and written through *at().
using Vec = double __attribute__((vector_size(64)));
constexpr int kLanes = 8;

// Eight doubles from p on, at any alignment, as *at(p). A pointer, not a
// reference: clang drops the typedef's lower alignment on a reference
// returned by a function and then moves the eight doubles with aligned
// instructions (a fault on most addresses); through a pointer it keeps it.
typedef double Unaligned __attribute__((vector_size(64), aligned(8), may_alias));
inline __attribute__((always_inline)) const Unaligned* at(const double* p) {
    return reinterpret_cast<const Unaligned*>(p);
}
inline __attribute__((always_inline)) Unaligned* at(double* p) { return reinterpret_cast<Unaligned*>(p); }

} // namespace vantrel_host::vec
