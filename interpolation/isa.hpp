// Instruction sets the hot loops are built for. Each kernel source is
// compiled three times, for baseline x86-64, for AVX2 with FMA and for
// AVX-512; VANTREL_ISA names the build of the source being compiled, and
// every inline function of the kernel headers lives in a namespace of that
// name, so the builds never share (and the linker never mixes) a function body. The arithmetic
// is the same on both: same operations, same order, every one rounded on its
// own; only the instructions that carry it differ.
#pragma once

#ifndef VANTREL_ISA
#define VANTREL_ISA baseline
#endif

// For the small functions of the inner loops: always inlined, so they are
// compiled for the build of the loop that uses them.
#define VANTREL_INLINE inline __attribute__((always_inline))

namespace dic {

enum class Isa : int { Baseline = 0, Avx2 = 1, Avx512 = 2 };

// The best build this CPU runs.
Isa host_isa();
// Whether this CPU (and the operating system, which must save the vector
// registers the build uses) runs the given build.
bool isa_supported(Isa isa);

} // namespace dic
