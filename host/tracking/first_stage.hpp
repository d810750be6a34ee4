// The first stage: where points start when nothing is known of the motion.
// Nine well-textured seeds are matched over a wide range (turned and scaled
// patches where the plain one convinces nobody), and the seeds that agree
// give a first-order motion of the whole image. A seed that disagrees is not
// used: a convincing patch match can still be wrong (a turned patch matches
// its own place, or another, at 0.6 to 0.7), and a region grown from it would
// be consistently wrong.
#pragma once
#include "images/image.hpp"
#include "tracking/affine_motion_fit.hpp"
#include "tracking/grid.hpp"
#include "tracking/patch_matcher.hpp"
#include "tracking/smoothed_image.hpp"
#include "tracking/point_status.hpp"
#include "tracking/subset_texture.hpp"

#include <cstdint>
#include <vector>

namespace vantrel_host {

// Fills `first` with the points to track first and `starts` with their
// starting displacements (u, v per point) and `motion` with the seeds'
// whole-image motion; false when no seed was found. Only points whose
// `fixed` status is valid are used; the matcher holds the reference image.
bool first_stage_starts(const PatchMatcher& matcher, const std::vector<GridPoint>& points,
                        const std::vector<PointStatus>& fixed, const std::vector<double>& weakest,
                        SmoothedImage& deformed, int threads, AffineField& motion, std::vector<int32_t>& first,
                        std::vector<double>& starts);

} // namespace vantrel_host
