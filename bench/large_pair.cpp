// Writes an 8-bit speckle pair of any size as TIFF files, the deformed image
// moved by a small first-order motion, for the large-image benchmark.
#include "images/image_io.hpp"
#include "synthetic/synthetic.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // Accepts 3, 5 or 6 arguments; any other count prints the usage and exits with status 2.
    if (argc != 4 && argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: large_pair ROWS COLS DIR [TX TY [DEGREES]] (writes DIR/reference.tif and\n"
                             "       DIR/deformed.tif; TX TY: the shift in px along rows and columns, default\n"
                             "       0.3 -0.4; DEGREES: a turn about the centre, default none)\n");
        return 2;
    }
    using namespace vantrel_host;
    const int rows = std::atoi(argv[1]), cols = std::atoi(argv[2]);
    const std::string dir = argv[3];
    const SpecklePattern pattern(rows, cols, 10, 7);
    AffineMotion still, moved;
    moved.tx = argc >= 6 ? std::atof(argv[4]) : 0.3;
    moved.ty = argc >= 6 ? std::atof(argv[5]) : -0.4;
    // The default motion adds a 0.1% stretch along rows to the shift; a DEGREES argument
    // overwrites this gradient.
    moved.dux_dx = 0.001;
    if (argc == 7) {
        const double a = std::atof(argv[6]) * 3.14159265358979323846 / 180.0;
        moved.dux_dx = std::cos(a) - 1, moved.duy_dx = std::sin(a), moved.dux_dy = -std::sin(a);
        moved.duy_dy = std::cos(a) - 1;
    }
    // The centre of the pixel grid, for example 499.5 for 1000 rows.
    moved.cx = (rows - 1) / 2.0, moved.cy = (cols - 1) / 2.0;
    Image image = render_speckle(pattern, rows, cols, still);
    // The two images take different noise seeds (1 and 2), so their noise is independent.
    add_camera_noise(image, 1, 2, 0);
    write_tiff_gray(dir + "/reference.tif", image, 8);
    image = render_speckle(pattern, rows, cols, moved);
    add_camera_noise(image, 2, 2, 0);
    write_tiff_gray(dir + "/deformed.tif", image, 8);
    return 0;
}
