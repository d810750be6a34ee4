// The per-frame CSV table of the tracked points.
#include "output/csv_writer.hpp"

#include "images/atomic_file.hpp"

#include <cstdio>

namespace vantrel_host {

std::string frame_csv_text(const std::vector<GridPoint>& points, const FrameResult& frame) {
    std::string text = "x,y,ux,uy,dux_dx,duy_dx,dux_dy,duy_dy,corr,status\n";
    text.reserve(points.size() * 120);
    char line[400];
    for (size_t i = 0; i < points.size(); ++i) {
        const double* r = &frame.records[7 * i];
        if (frame.valid[i])
            std::snprintf(line, sizeof line, "%d,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,valid\n",
                          points[i].x, points[i].y, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
        else
            std::snprintf(line, sizeof line, "%d,%d,,,,,,,,lost\n", points[i].x, points[i].y);
        text += line;
    }
    return text;
}

void write_frame_csv(const std::string& path, const std::vector<GridPoint>& points, const FrameResult& frame) {
    write_text_file(path, frame_csv_text(points, frame));
}

} // namespace vantrel_host
