// Bit-level comparison of doubles: "equal" here means the same 64 bits, so
// +0.0 differs from -0.0 and a NaN equals itself.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>

namespace foundation_test {

inline uint64_t bits(double v) { return std::bit_cast<uint64_t>(v); }

inline ::testing::AssertionResult same_bits(const double *expected, const double *actual,
                                            std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (bits(expected[i]) != bits(actual[i]))
            return ::testing::AssertionFailure()
                   << "element " << i << ": expected " << expected[i] << " (0x" << std::hex
                   << bits(expected[i]) << "), got " << std::dec << actual[i] << " (0x"
                   << std::hex << bits(actual[i]) << ")";
    return ::testing::AssertionSuccess();
}

} // namespace foundation_test
