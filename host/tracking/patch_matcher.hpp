// The first stage of a frame without a usable prior: where a reference patch
// went in the deformed image, searched over a wide range at once by
// normalised cross-correlation computed with FFTs (FFTW), for the patch as it
// is and, when that finds nothing convincing, turned and scaled through a
// set of poses. Pixel accuracy only: the engine refines from there.
#pragma once
#include "filters/bspline_table.hpp"
#include "images/image.hpp"
#include "tracking/smoothed_image.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel_host {

// A pose of the patch: turned by `angle` (radians) and scaled by `scale`
// about its centre; gradient() is the displacement gradient it stands for
// (dux_dx, duy_dx, dux_dy, duy_dy).
struct PatchPose {
    double angle = 0.0, scale = 1.0;
    void gradient(double g[4]) const;
};

struct PatchMatch {
    double ncc = -1.0;     // normalised cross-correlation of the best pose and place, -1: none
    double ux = 0, uy = 0; // displacement of the patch centre (whole pixels)
    PatchPose pose;
};

class PatchMatcher {
public:
    // reference: the image as the engine sees it (pre-filtered), which must
    // outlive the matcher; the patch is (2 half + 1)^2 pixels and is looked
    // for within +-range pixels.
    PatchMatcher(SmoothedImage& reference, int half, int range);
    ~PatchMatcher();
    PatchMatcher(const PatchMatcher&) = delete;
    PatchMatcher& operator=(const PatchMatcher&) = delete;

    // The patch half-width and search range a tracker uses, for its subset
    // size and its images.
    static int half_for(int subset_size);
    static int range_for(int32_t rows, int32_t cols);
    // Memory: what a matcher keeps (the reference's checkpoints), and what
    // one match in flight allocates (FFT buffers, window sums, the band of
    // coefficients of turned poses).
    static int64_t bytes_kept(int32_t rows, int32_t cols);
    static int64_t bytes_per_match(int half, int range, int32_t cols);

    int half() const { return half_; }
    // The margin a patch centre needs from the reference's edges (room to
    // turn the patch).
    int32_t margin() const;

    // Best match of the patch centred at reference pixel (x, y) in
    // `deformed` (same size) over the given poses. Thread-safe, once the
    // rows it reads have been asked for (require).
    PatchMatch match(const ImageView& deformed, int32_t x, int32_t y, const std::vector<PatchPose>& poses) const;
    // Makes the rows that matches at the rows `xs` with these poses read
    // resident, in the reference and in `deformed`.
    void require(SmoothedImage& deformed, const std::vector<int32_t>& xs, const std::vector<PatchPose>& poses) const;

    // Poses tried when the plain patch finds nothing: angles from -45 to 45
    // degrees every 5, each at scales 1/1.1, 1 and 1.1, nearest to `around`
    // first.
    static std::vector<PatchPose> pose_sweep(const PatchPose& around);

private:
    struct Plans;
    // The reference's rows lo .. hi - 1 whose coefficients turned poses at
    // row x read (none when every pose is plain).
    std::pair<int32_t, int32_t> band_rows(int32_t x, const std::vector<PatchPose>& poses) const;

    int half_, range_;
    SmoothedImage* reference_;
    // The reference's B-spline, for turned patches: its coefficients are
    // made for the rows around each patch when it is matched (the image's
    // whole coefficients would cost as much memory as the image).
    ColumnCoefficients columns_;
    std::unique_ptr<Plans> plans_;
};

} // namespace vantrel_host
