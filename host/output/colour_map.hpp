// The two colour maps of the maps, t in [0, 1] to a colour (clamped at both
// ends): a diverging blue-white-red map whose neutral centre (t = 0.5, light
// gray 221) stands for zero, and a perceptually uniform dark-purple to yellow
// one for magnitudes. Neither contains a neutral gray but the diverging
// map's centre, so grays can mark points without a value.
#pragma once
#include "output/canvas.hpp"

namespace vantrel_host {

enum class ColourMap { diverging, uniform };

// Moreland's cool-warm (2009: blue (59, 76, 192) through gray (221, 221, 221)
// to red (180, 4, 38), interpolated in his Msh colour space), tabled at 33
// points and linear between them.
Rgb diverging_colour(double t);

// Viridis as a degree-6 polynomial per channel (a least-squares fit of
// matplotlib's table, within about 4 levels of it): (71, 1, 85) at 0 to
// (252, 231, 33) at 1, lightness rising throughout.
Rgb uniform_colour(double t);

Rgb colour_of(ColourMap map, double t);

} // namespace vantrel_host
