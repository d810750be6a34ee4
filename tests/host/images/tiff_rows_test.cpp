// A TIFF read a row at a time, in any order and from several threads, gives
// the rows read_image gives, and decodes only the strips of the rows asked
// for; a file that is not a TIFF is refused with its name.
#include "error.hpp"
#include "images/image_io.hpp"
#include "images/tiff_rows.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <omp.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using namespace vantrel_host;

namespace {

TEST(TiffRows, RowsInAnyOrderAreTheFilesRows) {
    for (int depth : {8, 16}) {
        SCOPED_TRACE(std::to_string(depth) + " bits");
        Image im;
        im.rows = 500;
        im.cols = 300;  // 8-bit strips of 27 rows, 16-bit of 13
        for (int64_t k = 0; k < int64_t{im.rows} * im.cols; ++k)
            im.pixels.push_back(static_cast<double>((k * 7919) % (depth == 8 ? 256 : 65536)));
        const std::string path = scratch_file("rows_" + std::to_string(depth) + ".tif");
        write_tiff_gray(path, im, depth);
        const Image whole = read_image(path);
        TiffRows file(path);
        ASSERT_EQ(file.rows(), im.rows);
        ASSERT_EQ(file.cols(), im.cols);
        // Rows 200 .. 259 only, backwards, four threads at once.
        std::vector<double> got(static_cast<size_t>(60) * im.cols);
#pragma omp parallel for num_threads(4)
        for (int32_t k = 0; k < 60; ++k) file.row(259 - k, got.data() + static_cast<size_t>(59 - k) * im.cols);
        for (int32_t k = 0; k < 60; ++k)
            for (int32_t c = 0; c < im.cols; ++c)
                ASSERT_EQ(got[static_cast<size_t>(k) * im.cols + c], whole.at(200 + k, c)) << "row " << 200 + k;
        const auto [first, end] = file.decoded_span();
        EXPECT_LE(first, 200);
        EXPECT_GE(end, 260);
        EXPECT_GT(first, 150);
        EXPECT_LT(end, 310);
    }
}

TEST(TiffRows, AFileThatIsNoTiffIsNamed) {
    const std::string path = scratch_file("not_a.tif");
    std::ofstream(path) << "plain text, no image";
    try {
        TiffRows file(path);
        FAIL() << "opened";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
    }
}

} // namespace
