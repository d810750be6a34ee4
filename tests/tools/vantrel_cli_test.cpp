// End-to-end runs of the vantrel program: the demo's accuracy, a sequence
// with large accumulated motion, and every kind of bad input.
#include "cli_run.hpp"
#include "crafted_images.hpp"

#include "images/image_io.hpp"
#include "synthetic/synthetic.hpp"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vantrel_host;
namespace fs = std::filesystem;

namespace {

// Rows of a CSV file split at commas (header dropped).
std::vector<std::vector<std::string>> read_csv(const std::string& path) {
    std::ifstream f(path);
    std::string line;
    std::getline(f, line);
    std::vector<std::vector<std::string>> rows;
    while (std::getline(f, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ',')) cells.push_back(cell);
        if (!line.empty() && line.back() == ',') cells.push_back("");
        rows.push_back(cells);
    }
    return rows;
}

} // namespace

TEST(VantrelDemo, BicubicModesStayBelowTwoHundredthsOfAPixel) {
    const std::string out = fresh_dir("demo");
    // Every other grid node of the default run keeps the test quick.
    const CliRun r = run_vantrel({"demo", "--out", out, "--quiet", "--step", "20"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    int checked = 0;
    std::stringstream ss(r.out);
    std::string line;
    while (std::getline(ss, line)) {
        if (line.rfind("Strong noise", 0) == 0) break;  // the low-noise table only
        std::stringstream ls(line);
        std::string mode;
        double points, valid, pps, bias_u, sd_u, rms_u, bias_v, sd_v, rms_v;
        ls >> mode;
        if (mode != "bicubic-table" && mode != "bicubic-pixel") continue;
        ASSERT_TRUE(ls >> points >> valid >> pps >> bias_u >> sd_u >> rms_u >> bias_v >> sd_v >> rms_v) << line;
        EXPECT_GT(points, 500) << line;
        EXPECT_GE(valid, 0.99 * points) << line;
        EXPECT_LT(rms_u, 0.02) << line;
        EXPECT_LT(rms_v, 0.02) << line;
        ++checked;
    }
    EXPECT_EQ(checked, 2) << r.out;
    for (const char* f : {"summary.json", "frame_0001.csv", "frame_0001_umag.png", "frame_0001_e1.png",
                          "reference.png", "deformed.png"})
        EXPECT_TRUE(fs::exists(fs::path(out) / f)) << f;
}

TEST(VantrelTrack, FollowsLargeAccumulatedMotionWithASmallSearch) {
    // Three frames moving 2.6 px along x and -1.7 px along y each: 7.8 and
    // -5.1 px in the end, far beyond the +-2 px search of a single frame.
    const std::string dir = fresh_dir("sequence");
    const int32_t n = 120;
    const SpecklePattern pattern(n, n, 16.0, 99);
    std::vector<std::string> args = {"track"};
    for (int k = 0; k <= 3; ++k) {
        AffineMotion m;
        m.tx = 2.6 * k;
        m.ty = -1.7 * k;
        Image im = render_speckle(pattern, n, n, m);
        add_camera_noise(im, 10 + k, 0.5, 0.0);
        const std::string path = dir + "/f" + std::to_string(k) + ".png";
        write_png_gray(path, im, 8);
        args.push_back(path);
    }
    const std::string out = dir + "/out";
    for (const char* a : {"--out", out.c_str(), "--search", "2", "--step", "12", "--quiet", "--no-maps"})
        args.push_back(a);
    const CliRun r = run_vantrel(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto rows = read_csv(out + "/frame_0003.csv");
    ASSERT_FALSE(rows.empty());
    size_t valid = 0;
    for (const auto& row : rows) {
        // frame,X,Y,u,v,4 gradients,exx,eyy,exy,e1,e2,von_mises,corr,status,uncertainty,reference
        ASSERT_EQ(row.size(), 19u);
        if (row[16] != "valid") continue;
        EXPECT_LT(std::stod(row[17]), 0.05);  // the predicted random error, px
        ++valid;
        // The motion was 7.8 px down the rows (v) and -5.1 px along the columns (u).
        EXPECT_NEAR(std::stod(row[3]), -5.1, 0.05) << row[1] << "," << row[2];
        EXPECT_NEAR(std::stod(row[4]), 7.8, 0.05) << row[1] << "," << row[2];
    }
    // Points whose window runs off the bottom edge are lost; most are not.
    EXPECT_GE(valid, rows.size() * 6 / 10) << valid << " of " << rows.size();
    EXPECT_TRUE(fs::exists(out + "/summary.json"));
}

// A black frame: the run writes every frame, warns of the black one by name
// with its main reason, exits 3, and the next frame is found again.
TEST(VantrelTrack, ABlackFrameWarnsAndExitsThree) {
    const std::string dir = fresh_dir("black");
    const int32_t n = 96;
    const SpecklePattern pattern(n, n, 8.0, 12);
    std::vector<std::string> args = {"track"};
    for (int k = 0; k <= 3; ++k) {
        AffineMotion m;
        m.tx = 0.4 * k;
        Image im = render_speckle(pattern, n, n, m);
        if (k == 2) std::fill(im.pixels.begin(), im.pixels.end(), 0.0);
        const std::string path = dir + "/f" + std::to_string(k) + ".png";
        write_png_gray(path, im, 8);
        args.push_back(path);
    }
    const std::string out = dir + "/out";
    for (const char* a : {"--out", out.c_str(), "--step", "12", "--quiet", "--no-maps"}) args.push_back(a);
    const CliRun r = run_vantrel(args);
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_NE(r.err.find("warning: frame 2 (" + dir + "/f2.png): 0 of"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("lost:"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(out + "/summary.json"));
    for (const auto& row : read_csv(out + "/frame_0002.csv")) EXPECT_EQ(row[16].rfind("lost:", 0), 0u) << row[16];
    size_t valid = 0;
    const auto rows = read_csv(out + "/frame_0003.csv");
    for (const auto& row : rows) valid += row[16] == "valid";
    EXPECT_EQ(valid, rows.size());
}

TEST(VantrelTrack, BadInputGivesOneLineAndNoCompleteResult) {
    const std::string dir = fresh_dir("bad");
    const int32_t n = 64;
    const SpecklePattern pattern(n, n, 4.0, 5);
    const Image ref = render_speckle(pattern, n, n, AffineMotion{});
    const std::string r8 = dir + "/ref.png", other = dir + "/small.png", text = dir + "/notes.png",
                      deep = dir + "/deep.tif", cut = dir + "/cut.png";
    write_png_gray(r8, ref, 8);
    Image small = ref;
    small.rows = 32;
    small.pixels.resize(32 * n);
    write_png_gray(other, small, 8);
    std::ofstream(text) << "not an image\n";
    {
        // A 32-bit TIFF, which the tool does not read.
        TIFF* t = TIFFOpen(deep.c_str(), "w");
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4u);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4u);
        uint32_t row[4] = {1, 2, 3, 4};
        for (uint32_t r = 0; r < 4; ++r) TIFFWriteScanline(t, row, r, 0);
        TIFFClose(t);
    }
    {
        // A PNG whose header is whole but whose pixels are cut short: it is
        // found bad only after the first frame has been written.
        std::ifstream in(r8, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    // Files that are cut, corrupt or of no size, written byte by byte.
    const std::string hdr_cut = dir + "/hdrcut.png", crc = dir + "/crc.png", tif_cut = dir + "/cut.tif",
                      tif_bad = dir + "/bad.tif", empty_png = dir + "/empty.png", empty_tif = dir + "/empty.tif",
                      huge = dir + "/huge.png", blocker = dir + "/blocker";
    {
        std::ifstream in(r8, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(hdr_cut, std::ios::binary) << bytes.substr(0, 20);
        bytes[bytes.size() / 2] ^= 0x55;  // inside the pixel data: a checksum mismatch
        std::ofstream(crc, std::ios::binary) << bytes;
        const std::string tif = crafted::tiff(4, 4, 8, crafted::tiff_pixels_offset, 16, std::string(16, 'x'));
        std::ofstream(tif_cut, std::ios::binary) << tif.substr(0, 40);
        std::ofstream(tif_bad, std::ios::binary) << crafted::tiff(4, 4, 8, 9999, 16);
        std::ofstream(empty_png, std::ios::binary) << crafted::png(n, 0, 8, 0, "");
        std::ofstream(empty_tif, std::ios::binary) << crafted::tiff(n, 0, 8, crafted::tiff_pixels_offset, 0);
        std::ofstream(huge, std::ios::binary) << crafted::png(60000, 60000, 8, 0, std::string(9, '\0'));
        std::ofstream(blocker) << "a file where a folder is asked for\n";
    }
    const std::string out = dir + "/out";
    struct Case {
        std::vector<std::string> args;
        std::string names;          // the file or option the message must name
        bool keeps_frames = false;  // fails after a complete frame, which --resume goes on from
    };
    const std::vector<Case> cases = {
        {{"track", dir + "/missing.png", r8, "--out", out}, "missing.png"},
        {{"track", r8, dir, "--out", out}, dir},                          // a folder
        {{"track", r8, text, "--out", out}, "notes.png"},                 // unsupported format
        {{"track", r8, deep, "--out", out}, "deep.tif"},                  // bit depth 32
        {{"track", r8, r8, other, "--out", out}, "small.png"},            // different size
        {{"track", r8, r8, "--out", out, "--subset", "71"}, "--subset"},  // larger than the image
        {{"track", r8, r8, "--out", out, "--search", "30"}, "--search"},  // search area too large
        {{"track", r8, r8, "--out", out, "--roi", "0,0,6,6"}, "--roi"},   // region with no point
        // Fits the image, but every grid point is too near an edge: the
        // message blames the option given, not an --roi that was not.
        {{"track", r8, r8, "--out", out, "--subset", "55", "--search", "1", "--step", "9"}, "vantrel: --subset: no point to track"},
        {{"track", r8, r8, "--out", out, "--colour"}, "--colour"},        // unknown option
        {{"track", r8, r8, "--out", out, "--min-corr", "1.5"}, "--min-corr"},
        {{"track", r8, r8, "--out", out, "--step", "x"}, "--step"},
        {{"track", r8, r8, "--out", out, "--strain-window", "wide"}, "--strain-window"},
        {{"track", r8, r8, "--out", out, "--mode", "nearest"}, "--mode"},
        {{"track", r8, r8}, "--out"},
        {{"track", r8, r8, cut, "--out", out, "--quiet"}, "cut.png", true},  // fails mid-sequence
        {{"track", hdr_cut, r8, "--out", out}, "hdrcut.png"},             // cut inside the header
        {{"track", r8, r8, crc, "--out", out, "--quiet"}, "crc.png", true},  // corrupt pixel data
        {{"track", r8, tif_cut, "--out", out}, "cut.tif"},                // cut inside the directory
        {{"track", r8, tif_bad, "--out", out}, "bad.tif"},                // strip past the end
        {{"track", empty_png, r8, "--out", out}, "empty.png"},            // 0 rows
        {{"track", r8, empty_tif, "--out", out}, "empty.tif"},            // 0 rows
        {{"track", r8, r8, "--out", out, "--mask", huge}, "--mask: " + huge},  // 60000 x 60000 header
        {{"track", r8, r8, "--out", out, "--mask", other}, "--mask: " + other}, // another size
        {{"track", r8, r8, "--out", out, "--roi", "0,0,65,64"}, "--roi"}, // leaves the image
        {{"track", r8, r8, "--out", out, "--roi", "-1,0,30,30"}, "--roi"},
        {{"track", r8, r8, "--out", blocker + "/out"}, blocker},          // parent is a file
        {{"demo", "--out", blocker + "/out"}, blocker},
        {{"accuracy", "--out", blocker + "/out"}, blocker},
    };
    for (const Case& c : cases) {
        fs::remove_all(out);
        const CliRun r = run_vantrel(c.args);
        std::string cmd;
        for (const auto& a : c.args) cmd += a + " ";
        EXPECT_NE(r.exit_code, 0) << cmd;
        EXPECT_NE(r.err.find(c.names), std::string::npos) << cmd << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << cmd << "\n" << r.err;
        EXPECT_FALSE(fs::exists(out + "/summary.json")) << cmd;
        // A run that fails before any result leaves no folder it created.
        EXPECT_EQ(fs::exists(out), c.keeps_frames) << cmd;
        if (fs::exists(out))
            for (const auto& e : fs::directory_iterator(out))
                EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
    }
}

// Every numeric option refuses values out of its range and text that is not
// a number, before any file is read: one line naming the option, exit 2.
TEST(VantrelOptions, AbsurdValuesAreRefusedByName) {
    const std::string dir = fresh_dir("options");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--subset", "0"}, {"--subset", "100001"}, {"--subset", "20"}, {"--subset", "-21"},
        {"--subset", "1e3"}, {"--step", "0"}, {"--step", "-5"}, {"--step", "99999999999999999999"},
        {"--search", "-1"}, {"--search", "1000000"}, {"--threads", "-1"}, {"--threads", "100000"},
        {"--max-iter", "0"}, {"--max-iter", "2147483648"}, {"--tol", "nan"}, {"--tol", "0"}, {"--tol", "-1e-4"},
        {"--tol", "inf"}, {"--min-corr", "2"}, {"--min-corr", "-1.5"}, {"--min-corr", "nan"},
        {"--prefilter", "-1"}, {"--prefilter", "1e9"}, {"--prefilter", "NaN"}, {"--prefilter", "1e999"},
        {"--roi", "1,2,3"}, {"--roi", "a,b,c,d"}, {"--roi", "1,2,3,4,5"}, {"--step", ""}, {"--threads", "four"},
        {"--tol", "0x"},
        {"--size", "64"},  // accuracy's option: track has no use for it
        {"--maps", "ux"}, {"--maps", "u,,v"}, {"--range", "e1=sym,umag=0"}, {"--range", "u=2,1"},
        {"--range", "x=auto"}, {"--memory", "lots"}, {"--memory", "-1G"}, {"--memory", "2Q"}, {"--memory", "1e30G"},
    };
    std::vector<std::vector<std::string>> runs;
    for (const auto& [option, value] : cases)
        runs.push_back({"track", "ref.png", "img.png", "--out", dir + "/out", option, value});
    for (const char* size : {"0", "5000", "x"}) runs.push_back({"accuracy", "--out", dir + "/out", "--size", size});
    for (const auto& args : runs) {
        const std::string option = args[args.size() - 2], shown = option + " " + args.back();
        const CliRun r = run_vantrel(args);
        EXPECT_EQ(r.exit_code, 2) << shown << "\n" << r.err;
        EXPECT_EQ(r.err.rfind("vantrel: " + option + ":", 0), 0u) << shown << "\n" << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(dir + "/out")) << shown;
    }
}

// Inputs that once hung the tool (a FIFO opened before it was known to be a
// regular file) or drove it to gigabytes (a small PNG declaring 11585 x
// 11585 pixels): each a one-line error at once, naming the file, exit 1.
TEST(VantrelTrack, HostileInputsFailAtOnce) {
    const std::string dir = fresh_dir("hostile");
    const std::string fifo = dir + "/pipe.png", ref = dir + "/ref.png", big = dir + "/big.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const SpecklePattern pattern(64, 64, 4.0, 5);
    write_png_gray(ref, render_speckle(pattern, 64, 64, AffineMotion{}), 8);
    std::ofstream(big, std::ios::binary) << crafted::png(11585, 11585, 8, 0, std::string(11586, '\0'));
    setenv("VANTREL_MEMORY_BUDGET", "2G", 1);
    const std::string out = dir + "/out";
    const std::string budget = ", more than the 2.0 GB that VANTREL_MEMORY_BUDGET allows";
    struct Case {
        std::vector<std::string> args;
        std::string message;  // the whole line after "vantrel: "
    };
    const std::vector<Case> cases = {
        {{"track", fifo, fifo, "--out", out}, fifo + ": cannot read: a FIFO, not a regular file"},
        {{"track", ref, fifo, "--out", out}, fifo + ": cannot read: a FIFO, not a regular file"},
        {{"track", ref, ref, "--mask", fifo, "--out", out}, "--mask: " + fifo + ": cannot read: a FIFO, not a regular file"},
        {{"track", "/dev/null", ref, "--out", out}, "/dev/null: cannot read: a device, not a regular file"},
        // 134212225 pixels at 26 bytes: the two images as 8-bit samples (2), the resampling (16) and
        // the PNG decoder's buffer (8); two map canvases of 1600 x 1600 at 4 bytes,
        // 1343281 points at 161 + 144 + 2 * 57 + 64 bytes, two threads at 55616, 3728 shared, 16 MB, and the first
        // stage's 79695744 (its checkpoints of the reference, 33920880 as below, and two matches
        // in flight of 22887432: a 545 x 545 region in FFTs of 576 x 576, and 55 coefficient rows):
        // more than the 1 GiB aim, so the table is kept in its smallest blocks:
        // three of 55 rows of 11585 * 128 bytes (244675200) and the checkpoints along x,
        // (2 * 182 + 2) rows of 11585 * 8 bytes (33920880), and each image's smoothed rows in two blocks
        // of 64 rows (2 * 11863040): 4557712653 bytes in all.
        {{"track", big, big, "--out", out},
         big + ": the run of 1343281 points on 11585 x 11585 images in bspline-table mode (26 bytes per pixel and "
               "266 MB of table in blocks) needs 4.2 GB" + budget + ": crop the images to the region of interest"},
        // 26 bytes per pixel and no table, 419 per point, the smoothed rows: 4172666589 bytes.
        {{"track", big, big, "--out", out, "--mode", "bilinear-pixel", "--prefilter", "0", "--no-maps"},
         big + ": the run of 1343281 points on 11585 x 11585 images in bilinear-pixel mode (26 bytes per pixel) "
               "needs 3.9 GB" + budget + ": crop the images to the region of interest"},
    };
    for (const Case& c : cases) {
        const CliRun r = run_vantrel(c.args);
        EXPECT_EQ(r.exit_code, 1) << c.message;
        EXPECT_EQ(r.err, "vantrel: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(out)) << c.message;
    }
    unsetenv("VANTREL_MEMORY_BUDGET");
}
