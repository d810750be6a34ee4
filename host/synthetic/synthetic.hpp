// Synthetic speckle images with an exactly known deformation. The pattern is
// an analytic function of position (a smooth sum of Gaussian spots), and the
// deformed image evaluates it at the inverse-mapped position of every pixel,
// so the pair carries no interpolation error; camera-like noise and 8-bit
// quantisation are added afterwards. Deterministic for a given seed.
#pragma once
#include "images/image.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace vantrel_host {

struct SpeckleSpot {
    double x, y, radius, weight;
};

class SpecklePattern {
public:
    // Spots of radius 2..3.5 px at a density of one per `spacing`^2 pixels,
    // covering rows x cols plus a band of `pad` pixels on every side.
    SpecklePattern(int32_t rows, int32_t cols, double pad, uint64_t seed, double spacing = 4.5);
    // Gray value (about 20 .. 220) at a position.
    double value(double x, double y) const;

private:
    double x0_, y0_;
    int bins_x_, bins_y_;
    std::vector<SpeckleSpot> spots_;
    std::vector<std::vector<uint32_t>> bins_;
};

// Displacement of a material point X: u(X) = t + G (X - c), with
// G = [[dux_dx, dux_dy], [duy_dx, duy_dy]] and c the centre.
struct AffineMotion {
    double tx = 0, ty = 0;
    double dux_dx = 0, duy_dx = 0, dux_dy = 0, duy_dy = 0;
    double cx = 0, cy = 0;

    void displacement(double X, double Y, double& ux, double& uy) const;
    // The material point that moves to (x, y).
    void inverse(double x, double y, double& X, double& Y) const;
};

// Grey value of the material at a reference position (x row, y column).
using Texture = std::function<double(double x, double y)>;

// The texture seen through a motion: each pixel takes the texture's value at
// the material point that moves to it (identity motion for the reference).
// The texture is called from several threads at once.
Image render_texture(const Texture& texture, int32_t rows, int32_t cols, const AffineMotion& motion);

// The pattern seen through a motion (identity motion for the reference).
Image render_speckle(const SpecklePattern& pattern, int32_t rows, int32_t cols, const AffineMotion& motion);

// Adds Gaussian noise of variance read_sigma^2 + value * shot_factor, then
// rounds and clamps to 0..255 (8-bit quantisation).
void add_camera_noise(Image& image, uint64_t seed, double read_sigma, double shot_factor);

} // namespace vantrel_host
