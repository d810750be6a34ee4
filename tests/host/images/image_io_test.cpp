// Image files keep their own values: 16-bit samples are not squeezed to 8
// bits, colour becomes luma on the same scale; gray files are held in their
// own bytes per pixel.
#include "crafted_images.hpp"
#include "error.hpp"
#include "images/image_io.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace vantrel_host;

namespace {

std::string temp_file(const std::string& name) { return scratch_file(name); }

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
        EXPECT_EQ(back.pixels, im.pixels) << c.name;
        // Kept as samples: the file's bytes per pixel, the same values.
        const ImageSamples samples = read_image_samples(path);
        EXPECT_EQ(samples.bytes(), 7u * 9u * static_cast<size_t>(c.depth / 8)) << c.name;
        std::vector<double> row(9);
        for (int32_t x = 0; x < 7; ++x) {
            samples.row(x, row.data());
            EXPECT_TRUE(std::equal(row.begin(), row.end(), im.pixels.begin() + 9 * x)) << c.name << ", row " << x;
        }
        const ImageInfo info = probe_image(path);
        EXPECT_EQ(info.rows, 7);
        EXPECT_EQ(info.cols, 9);
    }
    // A 16-bit TIFF keeps values far above 255.
    Image big = ramp(3, 4, 1.0);
    big.pixels[5] = 65535;
    big.pixels[6] = 40000;
    const std::string path = temp_file("big.tif");
    write_tiff_gray(path, big, 16);
    const Image back = read_image(path);
    EXPECT_EQ(back.pixels[5], 65535.0);
    EXPECT_EQ(back.pixels[6], 40000.0);
}

TEST(ImageIo, ColourBecomesLuma) {
    std::vector<uint8_t> rgb = {200, 100, 50, 0, 0, 255};  // two pixels in a row
    const std::string path = temp_file("c.png");
    write_png_rgb(path, 2, 1, rgb);
    const Image im = read_image(path);
    ASSERT_EQ(im.pixels.size(), 2u);
    EXPECT_DOUBLE_EQ(im.pixels[0], 0.299 * 200 + 0.587 * 100 + 0.114 * 50);
    EXPECT_DOUBLE_EQ(im.pixels[1], 0.114 * 255);
    // Luma is no sample: it is kept as doubles.
    const ImageSamples samples = read_image_samples(path);
    EXPECT_EQ(samples.bytes(), 2u * sizeof(double));
    std::vector<double> row(2);
    samples.row(0, row.data());
    EXPECT_EQ(row, im.pixels);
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
    EXPECT_EQ(back.at(1, 0), 4.0);
}

TEST(ImageIo, MemoryAndFileReadTheSame) {
    Image im = ramp(4, 6, 1.0 / 257.0);
    for (double& v : im.pixels) v = std::floor(v);
    for (const char* name : {"m.png", "m.tif"}) {
        const std::string path = temp_file(name);
        name[2] == 'p' ? write_png_gray(path, im, 8) : write_tiff_gray(path, im, 8);
        std::ifstream f(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const Image back = read_image_from_memory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name);
        EXPECT_EQ(back.pixels, im.pixels) << name;
        EXPECT_EQ(back.pixels, read_image(path).pixels) << name;
    }
}

// Each bad header fails with one line naming the input; the sizes it
// announces are refused before anything that size is allocated (a 4000 x
// 30000 16-bit RGB claim would be 720 MB of rows and 960 MB of pixels; a
// text chunk is skipped, not read into a buffer of the size it announces).
TEST(ImageIo, BadHeadersFailBeforeAllocatingWhatTheyAnnounce) {
    const std::string row8(11, '\0');  // filter byte and ten 8-bit samples
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"png 60000 x 60000", crafted::png(60000, 60000, 8, 0, row8), "image too large"},
        {"png 4000 x 30000 rgb16, 1 row of data", crafted::png(30000, 4000, 16, 2, row8), "cannot hold"},
        {"png 0 x 10", crafted::png(10, 0, 8, 0, ""), "corrupt PNG data"},
        {"png 10 x 10 with 1 row", crafted::png(10, 10, 8, 0, row8), "corrupt PNG data"},
        {"png 10 x 1 of 4-bit gray", crafted::png(10, 1, 4, 0, std::string(6, '\0')), "unsupported bit depth 4"},
        {"png cut in the header", crafted::png(10, 1, 8, 0, row8).substr(0, 20), "corrupt PNG data"},
        {"png text chunk announcing 2 GB", crafted::png(10, 1, 8, 0, row8, std::string("\x7e\0\0\2tEXt", 8)),
         "file cut short"},
        {"tiff 100000 x 100000", crafted::tiff(100000, 100000, 8, crafted::tiff_pixels_offset, 10), "image too large"},
        {"tiff 11000 x 11000, 10 bytes of data", crafted::tiff(11000, 11000, 8, crafted::tiff_pixels_offset, 10,
                                                               std::string(10, 'x')), "corrupt TIFF data"},
        {"tiff 0 x 10", crafted::tiff(10, 0, 8, crafted::tiff_pixels_offset, 0), "TIFF"},
        {"tiff strip past the end", crafted::tiff(4, 4, 8, 5000, 16), "corrupt TIFF data"},
        {"tiff cut in the directory", crafted::tiff(4, 4, 8, 0, 16).substr(0, 30), "corrupt TIFF data"},
        {"neither", std::string("GIF89a...."), "unsupported format"},
        {"empty", std::string(), "unsupported format"},
    };
    for (const Case& c : cases) {
        try {
            read_image_from_memory(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), "crafted");
            ADD_FAILURE() << c.what << ": read";
        } catch (const HostError& e) {
            const std::string m = e.what();
            EXPECT_EQ(m.rfind("crafted: ", 0), 0u) << c.what << ": " << m;
            EXPECT_NE(m.find(c.says), std::string::npos) << c.what << ": " << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << c.what << ": " << m;
        }
    }
    // The same header with its pixels present reads: the limits are not
    // stricter than the files they guard against.
    const std::string pixels(16, '\x7f');
    const std::string good = crafted::tiff(4, 4, 8, crafted::tiff_pixels_offset, 16, pixels);
    const Image im = read_image_from_memory(reinterpret_cast<const uint8_t*>(good.data()), good.size(), "good");
    EXPECT_EQ(im.pixels, std::vector<double>(16, 127.0));
    std::string raw;
    for (int r = 0; r < 3; ++r) raw += std::string(1, '\0') + std::string(5, '\x10');
    const std::string png = crafted::png(5, 3, 8, 0, raw);
    const Image ip = read_image_from_memory(reinterpret_cast<const uint8_t*>(png.data()), png.size(), "good");
    EXPECT_EQ(ip.pixels, std::vector<double>(15, 16.0));
}

// Paths that are not regular files are refused before a byte is read: a
// FIFO with no writer used to block the open for ever.
TEST(ImageIo, OnlyRegularFilesAreOpened) {
    const std::string fifo = temp_file("pipe.tif"), folder = temp_file("folder.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "a FIFO"}, {"/dev/null", "a device"}, {"/dev/zero", "a device"}, {folder, "a folder"}};
    for (const auto& [path, kind] : cases) {
        for (const bool probe : {true, false}) {
            try {
                probe ? static_cast<void>(probe_image(path)) : static_cast<void>(read_image(path));
                ADD_FAILURE() << path << ": read";
            } catch (const HostError& e) {
                EXPECT_EQ(std::string(e.what()), path + ": cannot read: " + kind + ", not a regular file");
            }
        }
    }
}
