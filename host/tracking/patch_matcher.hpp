// The first stage of a frame without a usable prior: where a reference patch
// went in the deformed image, searched over a wide range at once by
// normalised cross-correlation computed with FFTs (FFTW), for the patch as it
// is and, when that finds nothing convincing, turned and scaled through a
// set of poses. Pixel accuracy only: the engine refines from there.
#pragma once
#include "images/image.hpp"

#include <cstdint>
#include <memory>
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
    // reference: the image as the engine sees it (pre-filtered); the patch
    // is (2 half + 1)^2 pixels and is looked for within +-range pixels.
    PatchMatcher(const Image& reference, int half, int range);
    ~PatchMatcher();
    PatchMatcher(const PatchMatcher&) = delete;
    PatchMatcher& operator=(const PatchMatcher&) = delete;

    int half() const { return half_; }
    // The margin a patch centre needs from the reference's edges (room to
    // turn the patch).
    int32_t margin() const;

    // Best match of the patch centred at reference pixel (x, y) in
    // `deformed` (same size) over the given poses. Thread-safe.
    PatchMatch match(const Image& deformed, int32_t x, int32_t y, const std::vector<PatchPose>& poses) const;

    // Poses tried when the plain patch finds nothing: angles from -45 to 45
    // degrees every 5, each at scales 1/1.1, 1 and 1.1, nearest to `around`
    // first.
    static std::vector<PatchPose> pose_sweep(const PatchPose& around);

private:
    struct Plans;
    int half_, range_;
    const Image& reference_;
    std::vector<double> coeffs_;  // B-spline coefficients of the reference, for turned patches
    std::unique_ptr<Plans> plans_;
};

} // namespace vantrel_host
