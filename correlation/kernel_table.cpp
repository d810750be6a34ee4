// The kernel table of one build (see interpolation/isa.hpp).
#include "kernels.hpp"
#include "refine.hpp"
#include "search.hpp"

namespace dic::engine {

#define VANTREL_JOIN2(a, b) a##b
#define VANTREL_JOIN(a, b) VANTREL_JOIN2(a, b)
extern const EngineKernels VANTREL_JOIN(engine_kernels_, VANTREL_ISA) = {search_integer_offsets,
                                                                         refine_subpixel};

} // namespace dic::engine
