// inv3x3 and inv2x3 on any 3x3 system: inputs are never written, inv2x3
// leaves element 0 alone and agrees with inv3x3 on elements 1 and 2.
#include "fuzz_input.hpp"
#include "vantrel.h"

#include <vector>

using fuzzing::FuzzInput;
using fuzzing::require;
using fuzzing::same_bits;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    std::vector<double> matrix(9), rhs(3);
    for (double &v : matrix) v = in.flag() ? static_cast<double>(in.range(-3, 3)) : in.number();
    for (double &v : rhs) v = in.number();
    const std::vector<double> matrix_in = matrix, rhs_in = rhs;
    std::vector<double> full(3, 0.0), partial(3, 77.0);

    inv3x3(matrix.data(), rhs.data(), full.data());
    inv2x3(matrix.data(), rhs.data(), partial.data());

    for (int k = 0; k < 9; ++k) require(same_bits(matrix[k], matrix_in[k]));
    for (int k = 0; k < 3; ++k) require(same_bits(rhs[k], rhs_in[k]));
    require(same_bits(partial[0], 77.0));
    require(same_bits(partial[1], full[1]) && same_bits(partial[2], full[2]));
    return 0;
}
