// Image files keep their own values: 16-bit samples are not squeezed to 8
// bits, colour becomes luma on the same scale.
#include "error.hpp"
#include "image_io.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace vantrel_host;

namespace {

// Each process gets its own directory under the system temp directory, named with its pid, so
// parallel test runs do not overwrite each other's files; create_directories does nothing when the
// directory is already there.
std::string temp_file(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("vantrel_io_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Pixels are pushed row by row, each (x * 977 + y * 131) mod 65536 times scale; row 1, column 2
// gives 977 + 262 = 1239. A scale of 1/257 maps 0..65535 onto 0..255 for the 8-bit cases.
Image ramp(int32_t rows, int32_t cols, double scale) {
    Image im;
    im.rows = rows;
    im.cols = cols;
    for (int32_t x = 0; x < rows; ++x)
        for (int32_t y = 0; y < cols; ++y) im.pixels.push_back(static_cast<double>((x * 977 + y * 131) % 65536) * scale);
    return im;
}

} // namespace

TEST(ImageIo, GrayFilesReadBackTheirOwnValues) {
    struct Case {
        const char* name;
        int depth;
        double scale;
        bool tiff;
    };
    for (const Case& c : {Case{"g16.tif", 16, 1.0, true}, Case{"g8.tif", 8, 1.0 / 257.0, true},
                          Case{"g16.png", 16, 1.0, false}, Case{"g8.png", 8, 1.0 / 257.0, false}}) {
        Image im = ramp(7, 9, c.scale);
        for (double& v : im.pixels) v = std::floor(v);  // whole numbers within the depth's range
        const std::string path = temp_file(c.name);
        c.tiff ? write_tiff_gray(path, im, c.depth) : write_png_gray(path, im, c.depth);
        const Image back = read_image(path);
        EXPECT_EQ(back.rows, 7) << c.name;
        EXPECT_EQ(back.cols, 9) << c.name;
        EXPECT_EQ(back.bit_depth, c.depth) << c.name;
        // Exact equality holds only because the values were floored to whole numbers that the
        // chosen depth can store.
        EXPECT_EQ(back.pixels, im.pixels) << c.name;
        const ImageInfo info = probe_image(path);
        EXPECT_EQ(info.rows, 7);
        EXPECT_EQ(info.cols, 9);
    }
    // A 16-bit TIFF keeps values far above 255.
    Image big = ramp(3, 4, 1.0);
    // Index 5 of a 3 x 4 row-major image is row 1, column 1.
    big.pixels[5] = 65535;
    big.pixels[6] = 40000;
    const std::string path = temp_file("big.tif");
    write_tiff_gray(path, big, 16);
    const Image back = read_image(path);
    EXPECT_EQ(back.pixels[5], 65535.0);
    EXPECT_EQ(back.pixels[6], 40000.0);
}

TEST(ImageIo, ColourBecomesLuma) {
    // Samples are interleaved r, g, b per pixel.
    std::vector<uint8_t> rgb = {200, 100, 50, 0, 0, 255};  // two pixels in a row
    const std::string path = temp_file("c.png");
    write_png_rgb(path, 2, 1, rgb);
    const Image im = read_image(path);
    ASSERT_EQ(im.pixels.size(), 2u);
    EXPECT_DOUBLE_EQ(im.pixels[0], 0.299 * 200 + 0.587 * 100 + 0.114 * 50);
    // The second pixel is pure blue, so only the 0.114 blue weight adds to its luma.
    EXPECT_DOUBLE_EQ(im.pixels[1], 0.114 * 255);
}

TEST(ImageIo, RowIsTheFirstIndex) {
    Image im;
    im.rows = 2;
    im.cols = 3;
    im.pixels = {1, 2, 3, 4, 5, 6};  // row 1 holds 4 5 6
    const std::string path = temp_file("wide.png");
    write_png_gray(path, im, 8);
    const Image back = read_image(path);
    EXPECT_EQ(back.rows, 2);  // height of the file
    EXPECT_EQ(back.cols, 3);  // width of the file
    // Storage is row-major, so at(1, 0) reads index 1 * 3 + 0 = 3, which holds 4.
    EXPECT_EQ(back.at(1, 0), 4.0);
}
