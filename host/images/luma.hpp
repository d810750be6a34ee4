// Sample conversions shared by the image readers and writers.
#pragma once
#include "images/image.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vantrel_host {

// Luma of an RGB sample (ITU-R BT.601 weights), on the samples' own scale.
inline double luma(double r, double g, double b) {
    return 0.299 * r + 0.587 * g + 0.114 * b;
}

// Pixels rounded and clamped to an 8- or 16-bit range, as bytes in host
// order (one or two per pixel).
inline std::vector<uint8_t> quantise_samples(const Image& image, int bit_depth) {
    const double top = bit_depth == 16 ? 65535.0 : 255.0;
    const size_t bytes = bit_depth == 16 ? 2 : 1;
    std::vector<uint8_t> out(image.pixels.size() * bytes);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        double v = std::nearbyint(image.pixels[i]);
        v = v < 0.0 ? 0.0 : (v > top ? top : v);
        if (bytes == 2) {
            const uint16_t s = static_cast<uint16_t>(v);
            std::memcpy(&out[2 * i], &s, 2);
        } else {
            out[i] = static_cast<uint8_t>(v);
        }
    }
    return out;
}

} // namespace vantrel_host
