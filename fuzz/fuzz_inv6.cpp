// inv36 and inv6x6 on any 6x6 system, singular and non-finite ones included:
// the two leave identical bits in all three arrays, and the eliminated part
// of the matrix is +0.0.
#include "fuzz_input.hpp"
#include "vantrel.h"

#include <vector>

using fuzzing::FuzzInput;
using fuzzing::require;
using fuzzing::same_bits;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    std::vector<double> rhs(6), matrix(36);
    for (double &v : rhs) v = in.number();
    for (double &v : matrix) v = in.flag() ? 0.0 : in.number();
    std::vector<double> rhs2 = rhs, matrix2 = matrix, x(6, 1.5), x2(6, -2.5);

    inv36(rhs.data(), matrix.data(), x.data());
    inv6x6(rhs2.data(), matrix2.data(), x2.data());

    for (int k = 0; k < 6; ++k) require(same_bits(rhs[k], rhs2[k]) && same_bits(x[k], x2[k]));
    for (int k = 0; k < 36; ++k) require(same_bits(matrix[k], matrix2[k]));
    for (int i = 1; i < 6; ++i)
        for (int j = 0; j < i; ++j) require(same_bits(matrix[6 * i + j], 0.0));
    return 0;
}
