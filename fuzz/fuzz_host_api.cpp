// libvantrel_host's preparation steps and tracker, called as a careless
// caller would: any sizes, steps, regions, masks, offsets, thread counts,
// modes, settings and starting states, on small images whose buffers match
// the sizes given. Every call must return a status from the header with a
// one-line message, leave its outputs alone when it fails, and give results
// that keep their promises when it succeeds (grid counts and order, offset
// counts, statistics only for subsets inside the image, the same bits for
// every thread count, tracker records valid or marked lost).
#include "fuzz_input.hpp"
#include "vantrel_host.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fuzzing::FuzzInput;
using fuzzing::require;
using fuzzing::same_bits;

// Prefill for output buffers: checks compare bit patterns against it to find entries a failed call
// wrote, or writes past the end of a result.
constexpr double kSentinel = 4242.125;
constexpr int64_t kMaxList = 1 << 16;  // lists longer than this are only counted

// A status from the header; a failure leaves a one-line message.
void check_status(int32_t status) {
    // Any value from OK through OUT_OF_MEMORY passes, so the check takes the header's statuses to
    // form that one range. The error text is read only on failure, where it must be non-empty and
    // hold no newline.
    require(status >= VANTREL_HOST_OK && status <= VANTREL_HOST_OUT_OF_MEMORY);
    if (status == VANTREL_HOST_OK) return;
    const std::string message = vantrel_host_last_error();
    require(!message.empty() && message.find('\n') == std::string::npos);
}

// True only when every element still has the sentinel's exact bits, and also true for an empty
// vector.
bool untouched(const std::vector<double>& v) {
    for (double d : v)
        if (!same_bits(d, kSentinel)) return false;
    return true;
}

// A thread count: mostly one a test machine can run, else one the library
// must refuse before OpenMP sees it.
int32_t threads(FuzzInput& in) {
    // The first flag gives 0 to 3, otherwise a second flag gives 1 or 2, and only when both flags
    // are false is a value taken from this list.
    static const int32_t hostile[] = {-1, INT32_MIN, 1025, 100000, INT32_MAX};
    return in.flag() ? in.range(0, 3) : (in.flag() ? in.range(1, 2) : in.pick(hostile));
}

// Any int32, with the edges of the ranges the header documents likely.
int32_t count_like(FuzzInput& in, int32_t lo, int32_t hi) {
    static const int32_t edges[] = {0, 1, -1, 2, 3, 1001, 1003, 200, 201, 100000, 100001, INT32_MAX, INT32_MIN};
    // Case 0 picks an edge value, case 1 takes a raw value from bits(4), and every other case
    // draws from [lo, hi].
    switch (in.bits(1) & 3) {
    case 0: return in.pick(edges);
    case 1: return static_cast<int32_t>(in.bits(4));
    default: return in.range(lo, hi);
    }
}

// Checks grid node counts, the buffer-capacity rule and node order, with or without a region and a
// mask.
void grid(FuzzInput& in) {
    int32_t rows = count_like(in, 1, 40), cols = count_like(in, 1, 40);
    const int32_t step = count_like(in, 1, 12);
    int32_t roi[4];
    const bool with_roi = in.flag();
    for (int32_t& v : roi) v = in.flag() ? static_cast<int32_t>(in.bits(4)) : in.range(-2, 42);
    // Rows become INT32_MAX with one column, and the region ends within two of INT32_MAX, so count
    // arithmetic runs at the edge of the int32 range.
    if (with_roi && in.flag()) {  // a region near the end of the int32 range
        roi[0] = INT32_MAX - in.range(1, 300);
        roi[2] = INT32_MAX - in.range(0, 2);
        roi[1] = 0;
        roi[3] = 1;
        rows = INT32_MAX;
        cols = 1;
    }
    std::vector<uint8_t> mask;
    // A mask is built only when rows times cols is at most 1600, so its buffer stays small; each
    // entry is 0 or 1.
    const bool small = rows > 0 && cols > 0 && static_cast<int64_t>(rows) * cols <= 40 * 40;
    if (small && in.flag()) {
        mask.resize(static_cast<size_t>(rows) * cols);
        for (uint8_t& m : mask) m = static_cast<uint8_t>(in.bits(1) & 1);
    }
    const int32_t* r = with_roi ? roi : nullptr;
    const uint8_t* m = mask.empty() ? nullptr : mask.data();
    int64_t count = -5;
    // A null buffer with capacity 0 asks only for the count.
    const int32_t status = vantrel_host_grid(rows, cols, step, r, m, nullptr, 0, &count);
    check_status(status);
    if (status != VANTREL_HOST_OK) return;
    require(count >= 0 && count <= INT32_MAX);
    // Without a mask the count is the nodes of the region along each axis.
    const int64_t x0 = r ? r[0] : 0, y0 = r ? r[1] : 0, x1 = r ? r[2] : rows, y1 = r ? r[3] : cols;
    // Example: region 0..10 with step 3 gives (9 / 3 + 1) = 4 nodes per axis (0, 3, 6, 9), so a
    // square region gives 16.
    if (!m) require(count == ((x1 - x0 - 1) / step + 1) * ((y1 - y0 - 1) / step + 1));
    if (count > kMaxList) return;
    // Two extra entries stay INT32_MIN as a guard past the 2 count coordinates.
    std::vector<int32_t> points(2 * count + 2, INT32_MIN);
    int64_t again = -5;
    if (count > 0) {
        // A capacity one short of 2 count must be refused, must still report the count, and must
        // leave the buffer unwritten.
        require(vantrel_host_grid(rows, cols, step, r, m, points.data(), 2 * count - 1, &again) ==
                VANTREL_HOST_INVALID_ARGUMENT);
        require(again == count && points[0] == INT32_MIN);
    }
    require(vantrel_host_grid(rows, cols, step, r, m, points.data(), 2 * count, &again) == VANTREL_HOST_OK);
    require(again == count && points[2 * count] == INT32_MIN);
    // Each node must lie inside the region, on the step lattice from the first node, and on a set
    // mask entry. Nodes must also rise strictly in row-major order, which rules out duplicates.
    for (int64_t i = 0; i < count; ++i) {
        const int64_t x = points[2 * i], y = points[2 * i + 1];
        require(x >= x0 && x < x1 && y >= y0 && y < y1);
        require((x - points[0]) % step == 0 && (y - points[1]) % step == 0);
        if (m) require(m[x * cols + y] != 0);
        if (i > 0) {
            const int64_t px = points[2 * i - 2], py = points[2 * i - 1];
            require(x > px || (x == px && y > py));
        }
    }
}

void offsets(FuzzInput& in) {
    // The shape is mostly 0 or 1, and sometimes an edge value.
    const int32_t size = count_like(in, 1, 15), shape = in.flag() ? in.range(0, 1) : count_like(in, 0, 3);
    int64_t count = -5;
    int32_t status = vantrel_host_subset_offsets(size, shape, nullptr, 0, &count);
    check_status(status);
    if (status == VANTREL_HOST_OK) {
        // A successful subset query implies an odd size and a count from 1 to size squared; the
        // square shape fills all of it.
        require(size % 2 == 1 && count >= 1 && count <= static_cast<int64_t>(size) * size);
        if (shape == VANTREL_HOST_SQUARE) require(count == static_cast<int64_t>(size) * size);
    }
    const int32_t radius = count_like(in, 0, 6);
    status = vantrel_host_search_offsets(radius, nullptr, 0, &count);
    check_status(status);
    if (status != VANTREL_HOST_OK) return;
    // The search window is square, so radius 2 gives 5 times 5 = 25 offsets.
    require(count == (2 * static_cast<int64_t>(radius) + 1) * (2 * static_cast<int64_t>(radius) + 1));
    if (count > kMaxList) return;
    std::vector<pixel_offset> list(count);
    // The count from the query serves as both capacity and output.
    require(vantrel_host_search_offsets(radius, list.data(), count, &count) == VANTREL_HOST_OK);
    // Offsets must come in non-decreasing squared distance from the origin.
    for (size_t k = 1; k < list.size(); ++k)
        require(list[k - 1].dx * list[k - 1].dx + list[k - 1].dy * list[k - 1].dy <=
                list[k].dx * list[k].dx + list[k].dy * list[k].dy);
}

// Reference statistics must succeed exactly when the subset is non-empty and every point plus
// every offset lies inside the image.
void reference_stats(FuzzInput& in, const std::vector<double>& image, int32_t rows, int32_t cols) {
    const int32_t n = in.range(0, 6), m = in.range(0, 10);
    // Each buffer has one element beyond what n and m cover, so the call must not reach past it.
    std::vector<int32_t> points(2 * static_cast<size_t>(n) + 2);
    for (int32_t& v : points) v = in.flag() ? in.range(-3, 27) : static_cast<int32_t>(in.bits(4));
    std::vector<pixel_offset> subset(static_cast<size_t>(m) + 1);
    for (pixel_offset& o : subset)
        o = in.flag() ? pixel_offset{in.range(-3, 3), in.range(-3, 3)}
                      : pixel_offset{static_cast<int32_t>(in.bits(4)), static_cast<int32_t>(in.bits(4))};
    std::vector<double> stats(9 * static_cast<size_t>(n) + 9, kSentinel);
    const int32_t status = vantrel_host_reference_stats(image.data(), rows, cols, points.data(), n, subset.data(),
                                                        m, stats.data());
    check_status(status);
    // With n = 0 and m > 0 no pair is tested, so the call is expected to succeed.
    bool inside = m > 0;
    for (int32_t i = 0; i < n && inside; ++i)
        for (int32_t j = 0; j < m && inside; ++j) {
            const int64_t x = static_cast<int64_t>(points[2 * i]) + subset[j].dx, y = static_cast<int64_t>(points[2 * i + 1]) + subset[j].dy;
            inside = x >= 0 && x < rows && y >= 0 && y < cols;
        }
    require((status == VANTREL_HOST_OK) == inside);
    if (status != VANTREL_HOST_OK) require(untouched(stats));
    // The nine guard doubles after the n records start at index 9 n, and the first of them must
    // keep the sentinel.
    require(same_bits(stats[9 * static_cast<size_t>(n)], kSentinel));
}

// The tables and the pre-filter: refused with outputs untouched, or the
// same bits as with one thread.
void tables(FuzzInput& in, const std::vector<double>& image, int32_t rows, int32_t cols) {
    const size_t pixels = image.size();
    const int32_t t = threads(in);
    std::vector<double> out(16 * pixels, kSentinel), one(16 * pixels, kSentinel);
    int32_t status = 0;
    switch (in.range(0, 3)) {
    case 0: {
        const int32_t mode = in.flag() ? in.range(0, 4) : count_like(in, 0, 6);
        int32_t form[3] = {-9, -9, -9};
        // The capacity is either the whole buffer or 0 to 64, which may fall short of what the
        // mode needs.
        const int64_t capacity = in.flag() ? static_cast<int64_t>(out.size()) : in.range(0, 64);
        status = vantrel_host_deformed_input(image.data(), rows, cols, mode, t, out.data(), capacity, form);
        check_status(status);
        if (status != VANTREL_HOST_OK) {
            // form[0] starts at -9 and must keep that value when the call fails.
            require(untouched(out) && form[0] == -9);
            return;
        }
        // Success gives 1, 4 or 16 doubles per pixel, and the total must fit the capacity given.
        require(form[0] == 1 || form[0] == 4 || form[0] == 16);
        require(static_cast<int64_t>(pixels) * form[0] <= capacity);
        require(vantrel_host_deformed_input(image.data(), rows, cols, mode, 1, one.data(), capacity, form) ==
                VANTREL_HOST_OK);
        break;
    }
    case 1:
        status = vantrel_host_library_table(image.data(), rows, cols, t, out.data());
        check_status(status);
        if (status == VANTREL_HOST_OK) vantrel_host_library_table(image.data(), rows, cols, 1, one.data());
        break;
    case 2:
        status = vantrel_host_bspline_table(image.data(), rows, cols, t, out.data());
        check_status(status);
        if (status == VANTREL_HOST_OK) vantrel_host_bspline_table(image.data(), rows, cols, 1, one.data());
        break;
    default: {
        // Sigma is either a quarter step from 0 to 10 or any number at all.
        const double sigma = in.flag() ? in.range(0, 40) / 4.0 : in.number();
        status = vantrel_host_gaussian_prefilter(image.data(), rows, cols, sigma, t, out.data());
        check_status(status);
        if (status == VANTREL_HOST_OK) vantrel_host_gaussian_prefilter(image.data(), rows, cols, sigma, 1, one.data());
    }
    }
    if (status != VANTREL_HOST_OK) {
        require(untouched(out));
        return;
    }
    // Every entry must match the one-thread result bit for bit, including sentinels the call left
    // alone.
    for (size_t k = 0; k < out.size(); ++k) require(same_bits(out[k], one[k]));
}

vantrel_host_settings settings(FuzzInput& in) {
    // Starts from the defaults, then overwrites each field with a value that is mostly usable and
    // sometimes an edge.
    vantrel_host_settings s;
    vantrel_host_default_settings(&s);
    // Mostly sizes that fit a small image, sometimes anything.
    s.subset_size = in.flag() ? 2 * in.range(1, 6) + 1 : count_like(in, 3, 15);
    s.shape = in.flag() ? in.range(0, 1) : count_like(in, 0, 2);
    s.step = in.flag() ? in.range(1, 6) : count_like(in, 1, 10);
    s.search_radius = in.flag() ? in.range(0, 3) : count_like(in, 0, 5);
    s.mode = in.flag() ? in.range(0, 4) : count_like(in, 0, 5);
    s.threads = threads(in);
    s.max_iter = in.flag() ? in.range(1, 12) : count_like(in, 1, 30);
    s.chunk_size = in.flag() ? in.range(1, 4) : count_like(in, 1, 4);
    static const double sigmas[] = {0.0, 0.8, 1.5, 10.0};
    s.prefilter = in.flag() ? in.pick(sigmas) : in.number();
    static const double corr[] = {0.6, -1.0, 1.0, 0.0};
    s.min_corr = in.flag() ? in.pick(corr) : in.number();
    static const double tols[] = {1e-4, 1e-8, 0.5};
    s.tol = in.flag() ? in.pick(tols) : in.number();
    return s;
}

void tracker(FuzzInput& in, const std::vector<double>& reference, int32_t rows, int32_t cols) {
    const vantrel_host_settings s = settings(in);
    const int32_t n = in.range(0, 12);
    std::vector<int32_t> candidates(2 * static_cast<size_t>(n) + 2);
    for (size_t k = 0; k < candidates.size(); ++k)
        candidates[k] = in.flag() ? in.range(-2, (k % 2 ? cols : rows) + 1) : static_cast<int32_t>(in.bits(4));
    // The handle starts at a known non-null address that is never dereferenced, so a failed create
    // that writes it is caught.
    vantrel_host_tracker* t = reinterpret_cast<vantrel_host_tracker*>(&candidates);  // must stay as given on failure
    // Mostly the default aim, sometimes the whole table, the smallest blocks or anything.
    static const int64_t aims[] = {VANTREL_HOST_MEMORY_DEFAULT, VANTREL_HOST_MEMORY_WHOLE_TABLE, 1, 4096};
    const int64_t memory = in.flag() ? in.pick(aims) : static_cast<int64_t>(in.bits(8));
    const int32_t status =
        vantrel_host_tracker_create_aimed(reference.data(), rows, cols, candidates.data(), n, &s, nullptr, memory, &t);
    check_status(status);
    // Creation may succeed only when validate_settings accepts the same settings for this image
    // size.
    require(vantrel_host_validate_settings(&s, rows, cols) == VANTREL_HOST_OK || status != VANTREL_HOST_OK);
    if (status != VANTREL_HOST_OK) {
        require(t == reinterpret_cast<vantrel_host_tracker*>(&candidates));
        return;
    }
    const int64_t kept = vantrel_host_tracker_num_points(t);
    require(kept >= 0 && kept <= n);
    std::vector<int32_t> points(2 * static_cast<size_t>(kept) + 2);
    std::vector<uint8_t> kept_flags(static_cast<size_t>(n) + 1);
    // Points come back in candidate order, one for each candidate whose flag is 1.
    require(vantrel_host_tracker_points(t, points.data(), kept_flags.data()) == VANTREL_HOST_OK);
    int64_t i = 0;
    for (int32_t k = 0; k < n; ++k) {
        require(kept_flags[k] <= 1);
        if (!kept_flags[k]) continue;
        require(points[2 * i] == candidates[2 * k] && points[2 * i + 1] == candidates[2 * k + 1]);
        ++i;
    }
    require(i == kept);

    std::vector<double> state(7 * static_cast<size_t>(kept) + 7);
    // set_state must accept seven doubles per point, whatever their values.
    if (in.flag()) {  // a starting state of anything at all
        for (size_t k = 0; k < 7 * static_cast<size_t>(kept); ++k) state[k] = in.flag() ? in.coordinate(-3, 3) : in.number();
        require(vantrel_host_tracker_set_state(t, state.data()) == VANTREL_HOST_OK);
    }
    const int frames = in.range(1, 2);
    for (int f = 0; f < frames; ++f) {
        const std::vector<double> frame = in.image(rows, cols);
        // Records start as sentinels and flags as 7, each with one guard element past the kept
        // points.
        std::vector<double> records(7 * static_cast<size_t>(kept) + 7, kSentinel);
        std::vector<uint8_t> valid(static_cast<size_t>(kept) + 1, 7);
        vantrel_host_frame_info info{};
        const int32_t tracked = vantrel_host_tracker_track(t, frame.data(), rows, cols, records.data(), valid.data(), &info);
        check_status(tracked);
        // Once created, tracking must succeed on every frame of the reference's size.
        require(tracked == VANTREL_HOST_OK);
        int64_t count = 0;
        for (int64_t p = 0; p < kept; ++p) {
            const double* r = &records[7 * p];
            require(valid[p] <= 1);
            count += valid[p];
            bool lost = true;
            // A lost record has all seven entries at -1e12.
            for (int k = 0; k < 7; ++k) lost = lost && r[k] == -1e12;
            if (valid[p]) {
                for (int k = 0; k < 7; ++k) require(std::isfinite(r[k]));
                // Written as a negated comparison so that a NaN min_corr does not fail it;
                // otherwise the correlation in entry 6 must not be below min_corr.
                require(!(s.min_corr > r[6]));
            } else {
                require(lost);
            }
        }
        // valid_count must equal the flags set, and left_image must lie between 0 and the kept
        // count.
        require(info.valid_count == count && info.left_image >= 0 && info.left_image <= kept);
        require(same_bits(records[7 * kept], kSentinel) && valid[kept] == 7);
    }
    vantrel_host_tracker_destroy(t);
}

void strains(FuzzInput& in) {
    const int32_t n = in.range(0, 4);
    std::vector<double> records(7 * static_cast<size_t>(n) + 1);
    // Entries are either -1e12 or any number.
    for (double& r : records) r = in.flag() ? -1e12 : in.number();
    std::vector<double> out(3 * static_cast<size_t>(n) + 1, kSentinel);
    const int64_t count = in.flag() ? n : static_cast<int64_t>(in.bits(8));
    // A count above n is passed as -1, so the library is never asked to read past the records.
    const int32_t status = vantrel_host_green_lagrange(records.data(), count > n ? -1 : count, out.data());
    check_status(status);
    // The guard double after the 3 n outputs must keep the sentinel.
    require(same_bits(out[3 * static_cast<size_t>(n)], kSentinel));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // The image is 1 to 24 pixels on each side. The final range picks one of six checks, with 5
    // going to the tracker through the default.
    const int32_t rows = in.range(1, 24), cols = in.range(1, 24);
    const std::vector<double> image = in.image(rows, cols);
    switch (in.range(0, 5)) {
    case 0: grid(in); break;
    case 1: offsets(in); break;
    case 2: reference_stats(in, image, rows, cols); break;
    case 3: tables(in, image, rows, cols); break;
    case 4: strains(in); break;
    default: tracker(in, image, rows, cols); break;
    }
    return 0;
}
