// Minimal reader of single-channel 8- or 16-bit TIFF files into doubles.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GrayImage {
    int32_t rows = 0; // image height: x, the row index
    int32_t cols = 0; // image width: y, the column index
    std::vector<double> pixels;
};

// Throws std::runtime_error naming the file when it cannot be read.
GrayImage read_tiff_gray(const std::string& path);
