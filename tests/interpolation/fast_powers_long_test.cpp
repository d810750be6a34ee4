// The fast squares and cubes against the math library's pow on 10^8
// operands per build: fractions in [0, 1) (what the engine feeds them),
// fractions scaled down by up to 2^-60, and negative ones. Label "long".
#include "interpolation/isa.hpp"
#include "interpolation/kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

TEST(FastPowersLong, HundredMillionOperandsArePowsBits) {
    constexpr int64_t kOperands = 100000000;
    for (dic::Isa isa : {dic::Isa::Baseline, dic::Isa::Avx2, dic::Isa::Avx512}) {
        if (!dic::isa_supported(isa)) continue;
        const auto &kernels = dic::interp::interp_kernels(isa);
        uint64_t state = 0x2545f4914f6cdd1dull + static_cast<uint64_t>(isa);
        int64_t differing = 0;
        for (int64_t k = 0; k < kOperands; ++k) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            double x = static_cast<double>(state >> 11) * 0x1p-53;
            if (k % 8 == 6) x = std::ldexp(x, -static_cast<int>(state % 61));
            if (k % 8 == 7) x = -x;
            double sq, cu;
            kernels.square_and_cube(x, sq, cu);
            const double psq = std::pow(x, 2.0), pcu = std::pow(x, 3.0);
            if (std::memcmp(&sq, &psq, sizeof sq) != 0 || std::memcmp(&cu, &pcu, sizeof cu) != 0) {
                if (++differing <= 5) ADD_FAILURE() << "x = " << x << " build " << static_cast<int>(isa);
            }
        }
        EXPECT_EQ(differing, 0) << "build " << static_cast<int>(isa);
    }
}

} // namespace
