// The fastest this machine divides doubles: independent vector divisions and
// nothing else. Every candidate pixel of the integer search needs one IEEE
// division, so no search, however arranged, costs less than this per
// candidate pixel without changing its bits.
#pragma once

#include <cstddef>

namespace bench {

// Nanoseconds per division over `rounds` rounds of independent divisions,
// with the widest vectors this CPU runs (AVX-512, AVX2 or SSE2).
double ns_per_division(std::size_t rounds);

} // namespace bench
