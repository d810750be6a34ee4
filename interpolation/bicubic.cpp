// The point routine: the cell coefficient step and the three power sums.
#include "bicubic.hpp"
#include "vantrel.h"

extern "C" void interpolate_point_cubic(int32_t cell_x, int32_t cell_y, double frac_x,
                                        double frac_y, const double *image, double *value,
                                        double *grad_x, double *grad_y, int32_t cols) {
    using namespace dic::interp;
    double a[16];
    const int64_t origin = static_cast<int64_t>(cell_x) * cols + cell_y;
    cell_coefficients(image, origin, cols, a);
    // The exported routine takes its powers from pow: a check of the fast
    // powers per call would cost more than the four pow calls it saves.
    power_sums(a, frac_x, frac_y, value, grad_x, grad_y, false);
}
