// The C interface of libvantrel_host: argument checks and their messages,
// the count/capacity protocol, strains, and the tracker against the host
// layer's SequenceTracker.
#include "scratch_dir.hpp"
#include <vantrel_host.h>

#include "synthetic/synthetic.hpp"
#include "tracking/sequence_tracker.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Forwards to scratch_file, so each test below names only the file it reads or writes.
std::string scratch(const std::string& name) { return scratch_file(name); }

// Fills rows * cols doubles in row-major order with (i * 37) % 101, a pattern in 0 .. 100 that is
// never flat: i = 0, 1, 2, 3 give 0, 37, 74, 10. The size_t cast comes before the multiply, so the
// product is not taken in 32-bit arithmetic.
std::vector<double> ramp(int32_t rows, int32_t cols) {
    std::vector<double> im(static_cast<size_t>(rows) * cols);
    for (size_t i = 0; i < im.size(); ++i) im[i] = static_cast<double>((i * 37) % 101);
    return im;
}

// Each test starts from the library's own defaults and then changes only the fields it needs.
vantrel_host_settings defaults() {
    vantrel_host_settings s;
    vantrel_host_default_settings(&s);
    return s;
}

// Value every output double starts as. 12345.5 is exact in binary, so any write into a buffer
// shows up as an inequality.
constexpr double sentinel = 12345.5;

} // namespace

// Every failing call returns its status, names the argument at fault and
// leaves the output buffer untouched.
TEST(HostApiErrors, StatusMessageAndNothingWritten) {
    // A 10 x 10 image. It is too small for the default 21 px subset, which the "settings vs image"
    // case relies on.
    const std::vector<double> image = ramp(10, 10);
    const int32_t inside[2] = {5, 5};
    // The 3 x 3 subset of (0, 4) reaches row -1, so it leaves the image. The subset of (5, 5)
    // stays inside.
    const int32_t edge[2] = {0, 4};
    // The nine offsets of the 3 x 3 square, ordered by dx and then by dy.
    const pixel_offset subset3[9] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
    // One record of seven doubles: zero displacement and gradients, and a last value of 1.
    const double record[7] = {0, 0, 0, 0, 0, 0, 1};
    const uint8_t valid[1] = {VANTREL_HOST_VALID};
    vantrel_host_output_options opts;
    vantrel_host_default_output_options(&opts);
    // All outputs share one sentinel-filled buffer, viewed as doubles, offsets or int32 through
    // the casts below. After every failing case the loop checks that the whole buffer still holds
    // sentinel, whatever type the call would have written.
    std::vector<double> out(4096, sentinel);
    auto* out_offsets = reinterpret_cast<pixel_offset*>(out.data());
    auto* out_int = reinterpret_cast<int32_t*>(out.data());
    int64_t count = -7;
    int32_t r = 0, c = 0, depth = 0;
    // Form numbers that a failing deformed_input call must leave at -1.
    int32_t form[3] = {-1, -1, -1};
    // The folders in this path do not exist, so reading fails and writing fails. The end of the
    // test also checks that no file appeared.
    const std::string missing = scratch("no/such/folder/frame.png");
    const std::string not_an_image = scratch("not_an_image.png");
    // Plain text under a .png name, so the call fails on the content and not on the extension.
    std::ofstream(not_an_image) << "plain text, no image";

    // Copies the defaults and applies one edit. edit is a plain function pointer, so only lambdas
    // that capture nothing can be passed to it, as in the settings cases.
    auto with = [](void (*edit)(vantrel_host_settings&)) {
        vantrel_host_settings s = defaults();
        edit(s);
        return s;
    };
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t status;
        // Every failing case is paired with one status, and its message is checked only as a
        // prefix. Paths and figures can follow the prefix without breaking the test.
        const char* message;  // the message starts with it
    };
    const Case cases[] = {
        {"null count", [&] { return vantrel_host_subset_offsets(5, 0, out_offsets, 100, nullptr); },
         VANTREL_HOST_INVALID_ARGUMENT, "count: NULL pointer"},
        {"short capacity", [&] { return vantrel_host_subset_offsets(5, 0, out_offsets, 24, &count); },
         VANTREL_HOST_INVALID_ARGUMENT, "capacity: 24 offsets, the result needs 25"},
        {"bad shape", [&] { return vantrel_host_subset_offsets(5, 2, out_offsets, 100, &count); },
         VANTREL_HOST_INVALID_ARGUMENT, "shape: 2 is not a subset shape"},
        {"even subset", [&] { return vantrel_host_subset_offsets(4, 0, out_offsets, 100, &count); },
         VANTREL_HOST_INVALID_ARGUMENT, "size: 4 is not an odd size"},
        {"search radius", [&] { return vantrel_host_search_offsets(201, out_offsets, 4096, &count); },
         VANTREL_HOST_INVALID_ARGUMENT, "radius: 201"},
        {"grid step", [&] { return vantrel_host_grid(10, 10, 0, nullptr, nullptr, out_int, 100, &count); },
         VANTREL_HOST_INVALID_ARGUMENT, "step: 0"},
        {"grid roi", [&] {
             // A ROI whose end of 11 lies beyond the 10 rows of the grid.
             const int32_t roi[4] = {0, 0, 11, 5};
             return vantrel_host_grid(10, 10, 2, roi, nullptr, out_int, 100, &count);
         }, VANTREL_HOST_INVALID_ARGUMENT, "--roi:"},
        {"bad mode", [&] { return vantrel_host_deformed_input(image.data(), 10, 10, 5, 1, out.data(), 4096, form); },
         VANTREL_HOST_INVALID_ARGUMENT, "mode: 5"},
        {"short table", [&] { return vantrel_host_deformed_input(image.data(), 10, 10, 0, 1, out.data(), 1599, form); },
         VANTREL_HOST_INVALID_ARGUMENT, "capacity: 1599 doubles, the result needs 1600"},
        {"zero rows", [&] { return vantrel_host_library_table(image.data(), 0, 10, 1, out.data()); },
         VANTREL_HOST_INVALID_ARGUMENT, "rows: 0 is not positive"},
        {"oversized image", [&] { return vantrel_host_bspline_table(image.data(), 20000, 20000, 1, out.data()); },
         VANTREL_HOST_INVALID_ARGUMENT, "rows, cols: 20000 x 20000 pixels"},
        {"null image", [&] { return vantrel_host_gaussian_prefilter(nullptr, 10, 10, 1.0, 1, out.data()); },
         VANTREL_HOST_INVALID_ARGUMENT, "image: NULL pointer"},
        {"sigma", [&] { return vantrel_host_gaussian_prefilter(image.data(), 10, 10, 10.5, 1, out.data()); },
         VANTREL_HOST_INVALID_ARGUMENT, "sigma:"},
        {"subset off the image", [&] {
             // Fails because point 0's subset leaves the image. The message names the point's
             // index and coordinates.
             return vantrel_host_reference_stats(image.data(), 10, 10, edge, 1, subset3, 9, out.data());
         }, VANTREL_HOST_INVALID_ARGUMENT, "points: the subset of point 0 (0, 4) leaves"},
        {"negative count", [&] {
             return vantrel_host_reference_stats(image.data(), 10, 10, inside, -1, subset3, 9, out.data());
         }, VANTREL_HOST_INVALID_ARGUMENT, "num_points: -1"},
        {"null records", [&] { return vantrel_host_green_lagrange(nullptr, 1, out.data()); },
         VANTREL_HOST_INVALID_ARGUMENT, "records: NULL pointer"},
        {"settings subset", [&] {
             // 22 is even, and a subset needs an odd size.
             const auto s = with([](vantrel_host_settings& s) { s.subset_size = 22; });
             return vantrel_host_validate_settings(&s, 0, 0);
         }, VANTREL_HOST_INVALID_ARGUMENT, "--subset: 22"},
        {"settings threads", [&] {
             const auto s = with([](vantrel_host_settings& s) { s.threads = -1; });
             return vantrel_host_validate_settings(&s, 0, 0);
         }, VANTREL_HOST_INVALID_ARGUMENT, "--threads: -1"},
        {"settings shape", [&] {
             const auto s = with([](vantrel_host_settings& s) { s.shape = 3; });
             return vantrel_host_validate_settings(&s, 0, 0);
         }, VANTREL_HOST_INVALID_ARGUMENT, "--shape: 3"},
        {"settings mode", [&] {
             const auto s = with([](vantrel_host_settings& s) { s.mode = -1; });
             return vantrel_host_validate_settings(&s, 0, 0);
         }, VANTREL_HOST_INVALID_ARGUMENT, "--mode: -1"},
        {"settings chunk", [&] {
             const auto s = with([](vantrel_host_settings& s) { s.chunk_size = 0; });
             return vantrel_host_validate_settings(&s, 0, 0);
         }, VANTREL_HOST_INVALID_ARGUMENT, "chunk_size: 0"},
        {"settings vs image", [&] {
             // The 21 px default subset cannot fit a 10 x 10 image. This is why validate_settings
             // also takes the image size, while the earlier settings cases pass 0, 0.
             const vantrel_host_settings s = defaults();  // 21 px subset
             return vantrel_host_validate_settings(&s, 10, 10);
         }, VANTREL_HOST_INVALID_ARGUMENT, "--subset: a 21 px subset is larger"},
        {"missing file", [&] { return vantrel_host_read_image(missing.c_str(), out.data(), 4096, &r, &c); },
         VANTREL_HOST_IO_ERROR, missing.c_str()},
        {"not an image", [&] { return vantrel_host_image_info(not_an_image.c_str(), &r, &c, &depth); },
         VANTREL_HOST_IO_ERROR, not_an_image.c_str()},
        {"unwritable csv", [&] {
             // Fails on opening the file, because its folder is missing, and not on any argument.
             return vantrel_host_write_frame_table(missing.c_str(), 1, inside, 1, record, valid, nullptr, 0, &opts);
         }, VANTREL_HOST_IO_ERROR, missing.c_str()},
        {"null path", [&] { return vantrel_host_write_frame_table(nullptr, 1, inside, 1, record, valid, nullptr, 0, &opts); },
         VANTREL_HOST_INVALID_ARGUMENT, "path: NULL pointer"},
        {"frame 0", [&] {
             return vantrel_host_write_frame_table(missing.c_str(), 0, inside, 1, record, valid, nullptr, 0, &opts);
         }, VANTREL_HOST_INVALID_ARGUMENT, "frame: 0"},
        {"unit with a space", [&] {
             vantrel_host_output_options o = opts;
             std::strcpy(o.unit, "mm x");
             std::vector<double> f(VANTREL_HOST_FIELD_COUNT);
             return vantrel_host_frame_fields(inside, 1, record, valid, nullptr, &o, f.data());
         }, VANTREL_HOST_INVALID_ARGUMENT, "--unit: 'mm x'"},
        {"scale 0", [&] {
             vantrel_host_output_options o = opts;
             o.scale = 0;
             std::vector<double> f(VANTREL_HOST_FIELD_COUNT);
             return vantrel_host_frame_fields(inside, 1, record, valid, nullptr, &o, f.data());
         }, VANTREL_HOST_INVALID_ARGUMENT, "--scale"},
        {"null tracker", [&] { return vantrel_host_tracker_get_state(nullptr, out.data()); },
         VANTREL_HOST_INVALID_ARGUMENT, "tracker: NULL pointer"},
        {"memory aim below -1", [&] {
             const vantrel_host_settings s = defaults();
             // -2 lies below the two special values, 0 and -1. The tracker handle would be written
             // into the shared buffer, so the sentinel check also shows that no handle was
             // written.
             return vantrel_host_tracker_create_aimed(image.data(), 10, 10, inside, 1, &s, nullptr, -2,
                                                      reinterpret_cast<vantrel_host_tracker**>(out.data()));
         }, VANTREL_HOST_INVALID_ARGUMENT, "memory: -2 is not a size in bytes, 0 (the whole table) or -1 (the default)"},
        {"size with a unit of its own", [&] {
             return vantrel_host_parse_size("2x", reinterpret_cast<int64_t*>(out.data()));
         }, VANTREL_HOST_INVALID_ARGUMENT, "'2x' is not a size such as 512M or 2G"},
    };
    // For each case: the status must match, and the last error must start with the expected text
    // (rfind at position 0 finds only a prefix). The whole buffer must still be sentinel, and form
    // must still be -1.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.call(), k.status);
        const std::string message = vantrel_host_last_error();
        EXPECT_EQ(message.rfind(k.message, 0), 0u) << message;
        EXPECT_FALSE(message.empty());
        for (double v : out) ASSERT_EQ(v, sentinel);
        EXPECT_EQ(form[0], -1);
    }
    // r, c and depth all start at 0. Their sum stays 0 only if none of the failing image calls
    // wrote a size.
    EXPECT_EQ(r + c + depth, 0);
    EXPECT_FALSE(std::filesystem::exists(missing));
    // This query gives -1 for a null tracker instead of a status.
    EXPECT_EQ(vantrel_host_tracker_num_points(nullptr), -1);
    EXPECT_EQ(vantrel_host_mode_name(5), nullptr);
    // Mode names are parsed only in full. "bicubic" without its suffix is no mode and gives -1.
    EXPECT_EQ(vantrel_host_parse_mode("bicubic"), -1);
    EXPECT_EQ(vantrel_host_parse_mode("bilinear-table"), VANTREL_HOST_BILINEAR_TABLE);
    int64_t size = 0;
    EXPECT_EQ(vantrel_host_parse_size("1.5G", &size), VANTREL_HOST_OK);
    // 1.5G counts in binary units: 1.5 * 2^30 = 3 * 2^29 = 1610612736.
    EXPECT_EQ(size, int64_t{3} << 29);
}

// The last error belongs to the thread that failed.
TEST(HostApiErrors, LastErrorIsPerThread) {
    int64_t count = 0;
    // The failure sets the last error on this thread only.
    ASSERT_EQ(vantrel_host_search_offsets(-1, nullptr, 0, &count), VANTREL_HOST_INVALID_ARGUMENT);
    std::string other = "unset";
    // A new thread that has not failed sees an empty message, while this thread keeps its own.
    std::thread([&] { other = vantrel_host_last_error(); }).join();
    EXPECT_EQ(other, "");
    EXPECT_EQ(std::string(vantrel_host_last_error()).rfind("radius: -1", 0), 0u);
}

// NULL out gives only the count; a capacity of exactly the count fills the
// list; one element short is refused, and the count still comes back.
TEST(HostApiLists, CountThenFill) {
    // Rows 2 .. 12 and columns 3 .. 20. A step of 4 from the ROI start puts nodes at rows 2, 6, 10
    // and columns 3, 7, 11, 15, 19, which is 15 nodes.
    const int32_t roi[4] = {2, 3, 12, 20};  // 10 x 17 region
    std::vector<uint8_t> mask(30 * 30, 1);
    mask[7 * 30 + 9] = 0;  // a masked node of the step-4 grid below
    int64_t count = -1;
    // A null output with capacity 0 asks only for the count.
    ASSERT_EQ(vantrel_host_grid(30, 30, 4, roi, mask.data(), nullptr, 0, &count), VANTREL_HOST_OK);
    // Nodes at rows 2, 6, 10 and columns 3, 7, 11, 15, 19; (7, 9) is none of them.
    ASSERT_EQ(count, 3 * 5);
    // Two ints per point: row, then column.
    std::vector<int32_t> points(2 * count, -1);
    int64_t again = -1;
    // One int short of the 2 * count the result needs. The call is refused, but it still reports
    // the count, and it writes no point.
    EXPECT_EQ(vantrel_host_grid(30, 30, 4, roi, mask.data(), points.data(), 2 * count - 1, &again),
              VANTREL_HOST_INVALID_ARGUMENT);
    EXPECT_EQ(again, count);
    EXPECT_EQ(points[0], -1);
    // (6, 11) is a node, so masking it drops the count to 14.
    mask[6 * 30 + 11] = 0;  // now a node is masked
    ASSERT_EQ(vantrel_host_grid(30, 30, 4, roi, mask.data(), points.data(), 2 * count, &again), VANTREL_HOST_OK);
    ASSERT_EQ(again, count - 1);
    // The first two points are (2, 3) and (2, 7). The column varies fastest within a row.
    const int32_t first[4] = {2, 3, 2, 7};
    EXPECT_TRUE(std::equal(first, first + 4, points.begin()));
    for (int64_t i = 0; i < again; ++i) EXPECT_FALSE(points[2 * i] == 6 && points[2 * i + 1] == 11);

    // Radius 2 gives a 5 x 5 block of 25 offsets. A circle of size 5 keeps 1 + 3 + 5 + 3 + 1 = 13.
    ASSERT_EQ(vantrel_host_search_offsets(2, nullptr, 0, &count), VANTREL_HOST_OK);
    EXPECT_EQ(count, 25);
    ASSERT_EQ(vantrel_host_subset_offsets(5, VANTREL_HOST_CIRCLE, nullptr, 0, &count), VANTREL_HOST_OK);
    EXPECT_EQ(count, 13);
}

// form[] per mode without data, and the B-spline mode's data is the
// B-spline table.
TEST(HostApiTables, FormsAndTheBsplineMode) {
    const int32_t expect[5][3] = {{16, 1, 6}, {16, 1, 6}, {1, 1, 0}, {1, 2, 0}, {4, 2, 6}};
    for (int32_t mode = 0; mode < 5; ++mode) {
        int32_t form[3] = {0, 0, 0};
        // With a null image and a null table of capacity 0, the call still succeeds and fills only
        // form, so a caller can learn the layout before allocating anything.
        ASSERT_EQ(vantrel_host_deformed_input(nullptr, 8, 9, mode, 1, nullptr, 0, form), VANTREL_HOST_OK);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(form[k], expect[mode][k]) << "mode " << mode;
        // Each mode's name parses back to the same mode number.
        EXPECT_EQ(vantrel_host_parse_mode(vantrel_host_mode_name(mode)), mode);
    }
    const std::vector<double> image = ramp(12, 13);
    // 16 doubles per pixel, enough for the B-spline table.
    std::vector<double> via_mode(16 * image.size()), table(16 * image.size());
    int32_t form[3];
    ASSERT_EQ(vantrel_host_deformed_input(image.data(), 12, 13, VANTREL_HOST_BSPLINE_TABLE, 2, via_mode.data(),
                                          static_cast<int64_t>(via_mode.size()), form),
              VANTREL_HOST_OK);
    ASSERT_EQ(vantrel_host_bspline_table(image.data(), 12, 13, 0, table.data()), VANTREL_HOST_OK);
    // memcmp compares bits: a last-bit rounding difference or a zero of the other sign fails.
    EXPECT_EQ(0, std::memcmp(via_mode.data(), table.data(), table.size() * sizeof(double)));
}

TEST(HostApiResults, GreenLagrangeByHand) {
    // Two records. The second holds only -1e12, the marker of a record with no value, and its
    // strains must come out NaN.
    const double records[14] = {1.5, -2, 0.1, 0.2, 0.3, 0.4, 0.9, -1e12, -1e12, -1e12, -1e12, -1e12, -1e12, -1e12};
    double e[6];
    ASSERT_EQ(vantrel_host_green_lagrange(records, 2, e), VANTREL_HOST_OK);
    // Exx takes the first gradient pair: 0.1 + (0.1^2 + 0.2^2) / 2 = 0.125. Eyy takes the second
    // pair, and Exy mixes both.
    EXPECT_DOUBLE_EQ(e[0], 0.1 + (0.01 + 0.04) / 2);          // Exx 0.125
    EXPECT_DOUBLE_EQ(e[1], 0.4 + (0.09 + 0.16) / 2);          // Eyy 0.525
    EXPECT_DOUBLE_EQ(e[2], (0.3 + 0.2 + 0.03 + 0.08) / 2);    // Exy 0.305
    for (int k = 3; k < 6; ++k) EXPECT_TRUE(std::isnan(e[k]));
}

// The table in image axes and the options' unit, by hand: point (row 4,
// column 5) moved by 0.5 rows and -0.25 columns, 0.5 mm a pixel: X 2.5,
// Y 2, u -0.125, v 0.25 (mm); no gradient, so every strain 0; the
// uncertainty scaled too; lost points keep their reasons. Status names
// round-trip through the C API.
TEST(HostApiResults, FrameTableInImageAxesAndUnits) {
    // Three points, as (row, column): (4, 5), (6, 7), (8, 9). At 0.5 a pixel, X takes the column
    // and Y the row: 2.5 and 2, then 3.5 and 3, then 4.5 and 4.
    const int32_t points[6] = {4, 5, 6, 7, 8, 9};
    const double m = -1e12;
    // Three records of seven values. Only the first holds a value; the other two are the marker.
    const double records[21] = {0.5, -0.25, 0, 0, 0, 0, 0.75, m, m, m, m, m, m, m, m, m, m, m, m, m, m};
    const uint8_t status[3] = {VANTREL_HOST_VALID, VANTREL_HOST_LOST_TEXTURE, VANTREL_HOST_LOST_OUTLIER};
    const double nan = std::nan("");
    // Scaled by 0.5, the uncertainty 0.0125 becomes the table's 0.00625.
    const double uncertainty[3] = {0.0125, nan, nan};
    vantrel_host_output_options opts;
    vantrel_host_default_output_options(&opts);
    // The defaults are a window of 81 and the unit px. The strains worked by hand here assume a
    // window of 0.
    EXPECT_EQ(opts.strain_window, 81);
    EXPECT_STREQ(opts.unit, "px");
    opts.strain_window = 0;
    opts.scale = 0.5;
    std::strcpy(opts.unit, "mm");
    const std::string path = scratch("table.csv");
    // Frame 3 and reference 2 fill the first and last columns of every row.
    ASSERT_EQ(vantrel_host_write_frame_table(path.c_str(), 3, points, 3, records, status, uncertainty, 2, &opts),
              VANTREL_HOST_OK)
        << vantrel_host_last_error();
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    // Lost points keep their coordinates, frame and reference, but every measured column is left
    // empty.
    EXPECT_EQ(text.str(),
              "frame,X_mm,Y_mm,u_mm,v_mm,du_dX,du_dY,dv_dX,dv_dY,exx,eyy,exy,e1,e2,von_mises,corr,status,"
              "uncertainty_mm,reference\n"
              "3,2.5,2,-0.125,0.25,0,0,0,0,0,0,0,0,0,0,0.75,valid,0.00625,2\n"
              "3,3.5,3,,,,,,,,,,,,,,lost:texture,,2\n"
              "3,4.5,4,,,,,,,,,,,,,,lost:outlier,,2\n");
    // 7 is one past the last status code, so the whole write is refused. The message names element
    // 1.
    const uint8_t bad[3] = {0, 7, 0};
    EXPECT_EQ(vantrel_host_write_frame_table(path.c_str(), 3, points, 3, records, bad, uncertainty, 2, &opts),
              VANTREL_HOST_INVALID_ARGUMENT);
    EXPECT_EQ(std::string(vantrel_host_last_error()).rfind("status: element 1 is 7", 0), 0u) << vantrel_host_last_error();
    // Status codes 0 .. 6 in order, so each name's index in this list is its code.
    const char* names[] = {"valid", "lost:edge", "lost:correlation", "lost:texture", "lost:outlier", "lost:no-start",
                           "lost:mask"};
    for (int k = 0; k < VANTREL_HOST_STATUS_COUNT; ++k) EXPECT_STREQ(vantrel_host_status_name(k), names[k]);
    // Codes outside 0 .. STATUS_COUNT - 1 have no name.
    EXPECT_EQ(vantrel_host_status_name(VANTREL_HOST_STATUS_COUNT), nullptr);
    EXPECT_EQ(vantrel_host_status_name(-1), nullptr);
}

// The fields of a point stretched 2 % along the rows (the record's dux_dx,
// dv/dY in image axes), by hand for each measure: Green-Lagrange
// eyy = 0.02 + 0.02^2 / 2, engineering 0.02, logarithmic ln 1.02; e1 along
// Y (angle pi/2); von Mises 2/sqrt(3) e1.
TEST(HostApiResults, FrameFieldsByHand) {
    const int32_t point[2] = {10, 20};
    // The point is at row 10, column 20, and moves 0.25 rows and 0.5 columns. Its only gradient is
    // the record's dux_dx of 0.02.
    const double record[7] = {0.25, 0.5, 0.02, 0, 0, 0, 0.9};
    const uint8_t status[1] = {VANTREL_HOST_VALID};
    vantrel_host_output_options opts;
    vantrel_host_default_output_options(&opts);
    opts.strain_window = 0;
    // 0.0202, 0.02 and about 0.0198. The von Mises value is 2 / sqrt(3) times each of these, since
    // e2 is 0, so 0.02 gives about 0.0231.
    const double expected[3] = {0.02 + 0.5 * 0.02 * 0.02, 0.02, std::log(1.02)};
    for (int measure = 0; measure < 3; ++measure) {
        SCOPED_TRACE(measure);
        // Measures 0, 1 and 2 follow the order of expected: Green-Lagrange, engineering,
        // logarithmic.
        opts.strain = measure;
        double f[VANTREL_HOST_FIELD_COUNT];
        ASSERT_EQ(vantrel_host_frame_fields(point, 1, record, status, nullptr, &opts, f), VANTREL_HOST_OK)
            << vantrel_host_last_error();
        EXPECT_EQ(f[0], 20.0);   // X: the column
        EXPECT_EQ(f[1], 10.0);   // Y: the row
        EXPECT_EQ(f[2], 0.5);    // u along X: the record's uy
        EXPECT_EQ(f[3], 0.25);   // v along Y
        EXPECT_EQ(f[7], 0.02);   // dv_dY
        EXPECT_NEAR(f[8], 0.0, 1e-15);          // exx
        EXPECT_NEAR(f[9], expected[measure], 1e-15);  // eyy
        EXPECT_NEAR(f[11], expected[measure], 1e-15);  // e1
        EXPECT_NEAR(f[12], 0.0, 1e-15);                // e2
        EXPECT_NEAR(f[13], M_PI / 2, 1e-12);           // along Y
        EXPECT_NEAR(f[14], 2.0 / std::sqrt(3.0) * expected[measure], 1e-15);
        EXPECT_EQ(f[15], 0.9);
        EXPECT_TRUE(std::isnan(f[16]));  // no uncertainty given
    }
}

namespace {

// Three 56 x 60 speckle frames of one pattern, plus candidate points every 8 px from 4. That gives
// 7 rows by 7 columns (4 .. 52), and one far point, for 50 candidates.
struct Sequence {
    static constexpr int32_t rows = 56, cols = 60;
    vantrel_host::Image frames[3];
    std::vector<int32_t> candidates;
    // The C settings. The constructor changes only the subset size and thread count, and the tests
    // give the host tracker the same two values.
    vantrel_host_settings settings = defaults();

    // Frame k moves by k*shift rows (plus a little strain).
    explicit Sequence(double shift = 0.35) {
        const vantrel_host::SpecklePattern pattern(rows, cols, 8.0, 11);
        for (int k = 0; k < 3; ++k) {
            vantrel_host::AffineMotion m;
            m.tx = shift * k;
            m.ty = -0.2 * k;
            m.dux_dx = 0.004 * k;
            // Frame k's gradient acts about the image centre (28, 30), so the centre moves only by
            // the translation.
            m.cx = rows / 2.0;
            m.cy = cols / 2.0;
            frames[k] = vantrel_host::render_speckle(pattern, rows, cols, m);
        }
        for (int32_t x = 4; x < rows; x += 8)
            for (int32_t y = 4; y < cols; y += 8) candidates.insert(candidates.end(), {x, y});
        // This candidate lies far outside the image, so creation must drop it rather than fail.
        candidates.insert(candidates.end(), {-5, 2000000000});  // far off: dropped
        settings.subset_size = 15;
        settings.threads = 2;
    }
    // Candidates hold one (row, column) pair per point.
    int64_t num_candidates() const { return static_cast<int64_t>(candidates.size() / 2); }
};

struct Frame {
    std::vector<double> records;
    std::vector<uint8_t> valid;
};

// Tracks one frame through the C API into buffers sized from the tracker's point count: seven
// doubles and one flag per point. It checks the reported valid count against the sum of the flags.
Frame track(vantrel_host_tracker* t, const vantrel_host::Image& image) {
    const int64_t n = vantrel_host_tracker_num_points(t);
    Frame f{std::vector<double>(7 * n), std::vector<uint8_t>(n)};
    vantrel_host_frame_info info{};
    EXPECT_EQ(vantrel_host_tracker_track(t, image.pixels.data(), image.rows, image.cols, f.records.data(),
                                         f.valid.data(), &info),
              VANTREL_HOST_OK)
        << vantrel_host_last_error();
    int64_t valid = 0;
    for (uint8_t v : f.valid) valid += v;
    EXPECT_EQ(info.valid_count, valid);
    return f;
}

// Equality by bytes, so NaNs with the same bits compare equal, while 0 and -0 do not.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

} // namespace

// Through the C interface the tracker keeps the same points and gives
// bit for bit the records of SequenceTracker used directly.
TEST(HostApiTracker, SameRecordsAsTheHostTracker) {
    const Sequence seq;
    vantrel_host_tracker* t = nullptr;
    ASSERT_EQ(vantrel_host_tracker_create(seq.frames[0].pixels.data(), seq.rows, seq.cols, seq.candidates.data(),
                                          seq.num_candidates(), &seq.settings, &t),
              VANTREL_HOST_OK)
        << vantrel_host_last_error();
    std::vector<vantrel_host::GridPoint> grid;
    // The host tracker gets every candidate, the far one too, so both trackers must drop the same
    // points by themselves.
    for (size_t i = 0; i < seq.candidates.size(); i += 2) grid.push_back({seq.candidates[i], seq.candidates[i + 1]});
    vantrel_host::TrackSettings direct_settings;
    direct_settings.subset_size = 15;
    direct_settings.threads = 2;
    vantrel_host::SequenceTracker direct(seq.frames[0], grid, direct_settings);

    const int64_t n = vantrel_host_tracker_num_points(t);
    // Both trackers must keep the same number of points.
    ASSERT_EQ(n, static_cast<int64_t>(direct.points().size()));
    ASSERT_GT(n, 10);
    std::vector<int32_t> points(2 * n);
    std::vector<uint8_t> kept(seq.num_candidates());
    ASSERT_EQ(vantrel_host_tracker_points(t, points.data(), kept.data()), VANTREL_HOST_OK);
    // A 15 px subset reaches 7 px around its point, so (4, 4) would read row -3. The last
    // candidate, the far point, is dropped as well.
    EXPECT_EQ(kept.front(), 0);  // (4, 4): a 15 px subset leaves the image
    EXPECT_EQ(kept.back(), 0);
    int64_t i = 0;
    // kept has one flag per candidate. The kept points come back packed in candidate order, so
    // walking the flags must meet them one by one.
    for (size_t k = 0; k < kept.size(); ++k) {
        if (!kept[k]) continue;
        EXPECT_EQ(points[2 * i], seq.candidates[2 * k]);
        EXPECT_EQ(points[2 * i + 1], seq.candidates[2 * k + 1]);
        ++i;
    }
    EXPECT_EQ(i, n);

    // No prior before the first frame: every record holds the invalid marker.
    std::vector<double> start(7 * n);
    ASSERT_EQ(vantrel_host_tracker_get_state(t, start.data()), VANTREL_HOST_OK);
    // Slot 6 of each record holds -1e12 until the first frame is tracked.
    for (int64_t p = 0; p < n; ++p) EXPECT_EQ(start[7 * p + 6], -1e12);

    for (int k = 1; k < 3; ++k) {
        const Frame f = track(t, seq.frames[k]);
        const vantrel_host::FrameResult expect = direct.track(seq.frames[k], false);
        // Bit-equal records, frame after frame: the C tracker carries its points from frame to
        // frame just as the host tracker does.
        EXPECT_TRUE(same_bits(f.records, expect.records)) << "frame " << k;
        EXPECT_EQ(f.valid, expect.valid) << "frame " << k;
        EXPECT_GT(expect.valid_count, n / 2);
    }
    vantrel_host_tracker_destroy(t);
}

// track_frame gives the host tracker's statuses and uncertainties, and its
// report counts them; a mask that covers the left half of the image loses
// the points whose subsets lie mostly outside it.
TEST(HostApiTracker, StatusesUncertaintiesAndMask) {
    const Sequence seq;
    // 1 marks columns 0 .. 29 of every row, the left half of the 60 columns.
    std::vector<uint8_t> mask(static_cast<size_t>(seq.rows) * seq.cols, 0);
    for (int32_t x = 0; x < seq.rows; ++x)
        for (int32_t y = 0; y < seq.cols / 2; ++y) mask[static_cast<size_t>(x) * seq.cols + y] = 1;
    vantrel_host::Image mask_image;
    mask_image.rows = seq.rows;
    mask_image.cols = seq.cols;
    // The same mask as doubles, for the host tracker's Image.
    mask_image.pixels.assign(mask.begin(), mask.end());
    std::vector<vantrel_host::GridPoint> grid;
    for (size_t i = 0; i < seq.candidates.size(); i += 2) grid.push_back({seq.candidates[i], seq.candidates[i + 1]});
    vantrel_host::TrackSettings direct_settings;
    direct_settings.subset_size = 15;
    direct_settings.threads = 2;
    // A null mask first and then the half mask. Each pass compares one C tracker with one host
    // tracker built alike.
    for (const uint8_t* m : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(mask.data())}) {
        vantrel_host_tracker* t = nullptr;
        ASSERT_EQ(vantrel_host_tracker_create_masked(seq.frames[0].pixels.data(), seq.rows, seq.cols,
                                                     seq.candidates.data(), seq.num_candidates(), &seq.settings, m, &t),
                  VANTREL_HOST_OK)
            << vantrel_host_last_error();
        vantrel_host::SequenceTracker direct(seq.frames[0], grid, direct_settings, m ? &mask_image : nullptr);
        const int64_t n = vantrel_host_tracker_num_points(t);
        std::vector<double> records(7 * n), uncertainty(n);
        std::vector<uint8_t> status(n);
        std::vector<int32_t> points(2 * n);
        std::vector<uint8_t> kept(seq.num_candidates());
        ASSERT_EQ(vantrel_host_tracker_points(t, points.data(), kept.data()), VANTREL_HOST_OK);
        vantrel_host_frame_report report{};
        ASSERT_EQ(vantrel_host_tracker_track_frame(t, seq.frames[1].pixels.data(), seq.rows, seq.cols, records.data(),
                                                   status.data(), uncertainty.data(), &report),
                  VANTREL_HOST_OK)
            << vantrel_host_last_error();
        const vantrel_host::FrameResult expect = direct.track(seq.frames[1], false);
        EXPECT_TRUE(same_bits(records, expect.records));
        // One counter per status code. Eight slots cover the seven codes.
        int64_t counted[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        for (int64_t i = 0; i < n; ++i) {
            EXPECT_EQ(status[i], static_cast<uint8_t>(expect.status[i])) << i;
            ++counted[status[i]];
            if (status[i] == VANTREL_HOST_VALID) {
                EXPECT_EQ(uncertainty[i], expect.uncertainty[i]);
                EXPECT_GT(uncertainty[i], 0.0);
                EXPECT_LT(uncertainty[i], 0.1);
            } else {
                EXPECT_TRUE(std::isnan(uncertainty[i]));
            }
            // Under the mask (columns 0 .. 29), a point at column y keeps
            // 37 - y of its subset's 15 columns: at least half (8) for y <= 29.
            if (m != nullptr) EXPECT_EQ(status[i] == VANTREL_HOST_LOST_MASK, points[2 * i + 1] >= 30) << i;
        }
        // The report's count for each status must match a recount of the returned statuses.
        for (int k = 0; k < VANTREL_HOST_STATUS_COUNT; ++k) EXPECT_EQ(report.status_count[k], counted[k]) << k;
        EXPECT_EQ(report.valid_count, counted[VANTREL_HOST_VALID]);
        EXPECT_GT(report.valid_count, n / 4);
        // The report shows a start time only for frames that ran the first stage.
        EXPECT_EQ(report.first_stage == 1, report.start_seconds > 0.0);
        EXPECT_GT(report.noise, 0.0);
        if (m != nullptr) EXPECT_GT(counted[VANTREL_HOST_LOST_MASK], 0);
        else EXPECT_EQ(counted[VANTREL_HOST_LOST_MASK], 0);
        vantrel_host_tracker_destroy(t);
    }
}

// A second tracker started from the first one's state after frame 1 tracks
// frame 2 exactly as the first does. The steps of 2.3 px exceed the search
// radius of 1, so frame 2 is found only from where frame 1 left the points.
TEST(HostApiTracker, StateRoundTrip) {
    // Steps of 2.3 rows: frame 1 lies at 2.3 and frame 2 at 4.6. With a bilinear table, no
    // pre-filter and a radius of 1, frame 2 is reached only from frame 1's result.
    Sequence seq(2.3);
    seq.settings.mode = VANTREL_HOST_BILINEAR_TABLE;
    seq.settings.prefilter = 0;
    seq.settings.search_radius = 1;
    vantrel_host_tracker *a = nullptr, *b = nullptr;
    // Two identical trackers. Only a has tracked frame 1.
    for (vantrel_host_tracker** t : {&a, &b})
        ASSERT_EQ(vantrel_host_tracker_create(seq.frames[0].pixels.data(), seq.rows, seq.cols, seq.candidates.data(),
                                              seq.num_candidates(), &seq.settings, t),
                  VANTREL_HOST_OK);
    const int64_t n = vantrel_host_tracker_num_points(a);
    const Frame first = track(a, seq.frames[1]);
    std::vector<double> state(7 * n);
    ASSERT_EQ(vantrel_host_tracker_get_state(a, state.data()), VANTREL_HOST_OK);
    // After frame 1, the state is exactly frame 1's records.
    EXPECT_TRUE(same_bits(state, first.records));
    // b now holds a's state without having tracked frame 1 itself.
    ASSERT_EQ(vantrel_host_tracker_set_state(b, state.data()), VANTREL_HOST_OK);
    const Frame from_a = track(a, seq.frames[2]);
    const Frame from_b = track(b, seq.frames[2]);
    EXPECT_TRUE(same_bits(from_a.records, from_b.records));
    EXPECT_EQ(from_a.valid, from_b.valid);
    ASSERT_GT(std::count(from_a.valid.begin(), from_a.valid.end(), 1), n / 2);

    // A point without a prior in the state given starts again from its
    // neighbours and comes back.
    std::vector<double> lost_first = state;
    // Point 0's seven values become the marker, so b has no prior for it. It comes back close to
    // a's result (within 1e-3), not bit for bit, because it starts again from its neighbours.
    std::fill(lost_first.begin(), lost_first.begin() + 7, -1e12);
    ASSERT_EQ(vantrel_host_tracker_set_state(b, lost_first.data()), VANTREL_HOST_OK);
    const Frame again = track(b, seq.frames[2]);
    ASSERT_EQ(from_a.valid[0], 1);
    EXPECT_EQ(again.valid[0], 1);
    EXPECT_NEAR(again.records[0], from_a.records[0], 1e-3);
    EXPECT_NEAR(again.records[1], from_a.records[1], 1e-3);

    std::vector<double> records(7 * n);
    std::vector<uint8_t> valid(n);
    // One column more than the tracker's reference. The call is refused, and the message gives the
    // size of the image it was handed.
    EXPECT_EQ(vantrel_host_tracker_track(b, seq.frames[2].pixels.data(), seq.rows, seq.cols + 1, records.data(),
                                         valid.data(), nullptr),
              VANTREL_HOST_INVALID_ARGUMENT);
    EXPECT_EQ(std::string(vantrel_host_last_error()).rfind("rows, cols: the image is 56 x 61", 0), 0u);
    vantrel_host_tracker_destroy(a);
    vantrel_host_tracker_destroy(b);
}
