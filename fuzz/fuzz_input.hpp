// Turns fuzzer bytes into arguments that respect the callers' limits of
// vantrel.h. Every draw consumes bytes from the front; once they run out every
// draw yields its smallest choice, so any input decodes to a valid call.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace fuzzing {

class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    uint64_t bits(int bytes) {
        uint64_t v = 0;
        for (int k = 0; k < bytes && pos_ < size_; ++k) v |= static_cast<uint64_t>(data_[pos_++]) << (8 * k);
        return v;
    }

    // An integer in [lo, hi] (lo <= hi).
    int32_t range(int32_t lo, int32_t hi) {
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
        const int bytes = span <= 0x100 ? 1 : span <= 0x10000 ? 2 : 4;
        return static_cast<int32_t>(lo + static_cast<int64_t>(bits(bytes) % span));
    }

    bool flag() { return (bits(1) & 1) != 0; }

    template <typename T, size_t N> T pick(const T (&options)[N]) {
        return options[range(0, static_cast<int32_t>(N) - 1)];
    }

    // Any double at all, NaN payloads and infinities included.
    double raw_double() {
        return std::bit_cast<double>(bits(8));
    }

    // A double that is mostly ordinary: a small value on a fine grid, an
    // awkward constant (signed zeros, NaN, infinities, extremes, the invalid
    // marker, subnormals) or any bit pattern.
    double number() {
        static const double special[] = {
            0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 1e-5, -1e12, 1e300, -1e300,
            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::denorm_min(),
            std::numeric_limits<double>::max(), 2147483648.0, -2147483649.0, 2147483647.999};
        switch (bits(1) & 7) {
        case 0: return pick(special);
        case 1: return raw_double();
        default: return static_cast<double>(range(-4096, 4096)) / 64.0;
        }
    }

    // A coordinate near [lo, hi]: whole or fractional, just past either end,
    // or anything at all.
    double coordinate(int32_t lo, int32_t hi) {
        static const double fractions[] = {0.0, 0.5, 0.25, 0.999999, 1e-9, 0.75};
        switch (bits(1) & 7) {
        case 0: return number();
        case 1: return lo + pick(fractions);
        case 2: return hi + pick(fractions);
        default: return range(lo - 3, hi + 3) + pick(fractions);
        }
    }

    // A pixel value: mostly a smooth or noisy ramp, sometimes not finite.
    double pixel(int32_t x, int32_t y, int kind) {
        switch (kind) {
        case 0: return 0.25 * x * x - 0.5 * y + 0.125 * x * y;
        case 1: return static_cast<double>(range(0, 255));
        default: return (bits(1) & 15) == 0 ? number() : static_cast<double>(range(0, 255));
        }
    }

    std::vector<double> image(int32_t rows, int32_t cols) {
        const int kind = range(0, 2);
        std::vector<double> img(static_cast<size_t>(rows) * cols);
        for (int32_t x = 0; x < rows; ++x)
            for (int32_t y = 0; y < cols; ++y) img[static_cast<size_t>(x) * cols + y] = pixel(x, y, kind);
        return img;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// Bitwise equality, so NaNs compare by payload and -0 differs from +0.
inline bool same_bits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// A failed property: abort, so libFuzzer keeps the input and a replay fails.
inline void require(bool ok) {
    if (!ok) std::abort();
}

} // namespace fuzzing
