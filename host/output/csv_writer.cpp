// The per-frame CSV table of the tracked points.
#include "output/csv_writer.hpp"

#include "images/atomic_file.hpp"

#include <cmath>
#include <cstdio>

namespace vantrel_host {

std::string frame_csv_text(const std::vector<GridPoint>& points, const FrameResult& frame) {
    std::string text = "x,y,ux,uy,dux_dx,duy_dx,dux_dy,duy_dy,corr,status,uncertainty\n";
    text.reserve(points.size() * 120);
    char line[400];
    for (size_t i = 0; i < points.size(); ++i) {
        const double* r = &frame.records[7 * i];
        if (frame.valid[i]) {
            const double u = i < frame.uncertainty.size() ? frame.uncertainty[i] : std::nan("");
            int len = std::snprintf(line, sizeof line, "%d,%d,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,%.17g,valid,",
                                    points[i].x, points[i].y, r[0], r[1], r[2], r[3], r[4], r[5], r[6]);
            if (std::isfinite(u)) len += std::snprintf(line + len, sizeof line - len, "%.3g", u);
            std::snprintf(line + len, sizeof line - len, "\n");
        } else {
            // Without statuses (a caller that has only the valid flags) the
            // reason is unknown.
            const char* status = i < frame.status.size() ? point_status_name(frame.status[i]) : "lost";
            std::snprintf(line, sizeof line, "%d,%d,,,,,,,,%s,\n", points[i].x, points[i].y, status);
        }
        text += line;
    }
    return text;
}

void write_frame_csv(const std::string& path, const std::vector<GridPoint>& points, const FrameResult& frame) {
    write_text_file(path, frame_csv_text(points, frame));
}

} // namespace vantrel_host
