// The frame and long tables of a run, as CSV text.
#include "output/csv_writer.hpp"

#include "images/atomic_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace vantrel_host {
namespace {

// A number as the table writes it: empty when not a number, else the
// shortest text that reads back as the same double.
void put(std::string& line, double v) {
    line += ',';
    if (!std::isfinite(v)) return;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    line.append(buf, r.ptr);
}

} // namespace

std::string table_header(const LengthUnit& unit) {
    const std::string& u = unit.name;
    return "frame,X_" + u + ",Y_" + u + ",u_" + u + ",v_" + u +
           ",du_dX,du_dY,dv_dX,dv_dY,exx,eyy,exy,e1,e2,von_mises,corr,status,uncertainty_" + u + ",reference\n";
}

std::string table_rows(size_t frame, const FrameFields& f) { return table_rows(frame, f, 0, f.size()); }

std::string table_rows(size_t frame, const FrameFields& f, size_t first, size_t end) {
    std::string text;
    end = std::min(end, f.size());
    text.reserve((end > first ? end - first : 0) * 200);
    for (size_t i = first; i < end; ++i) {
        std::string line = std::to_string(frame);
        for (const std::vector<double>* d : {&f.X, &f.Y, &f.u, &f.v, &f.du_dX, &f.du_dY, &f.dv_dX, &f.dv_dY, &f.exx,
                                             &f.eyy, &f.exy, &f.e1, &f.e2, &f.von_mises, &f.correlation})
            put(line, (*d)[i]);
        line += ',';
        line += point_status_name(f.status[i]);
        // The predicted error to three digits: it is an estimate.
        line += ',';
        if (std::isfinite(f.uncertainty[i])) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.3g", f.uncertainty[i]);
            line += buf;
        }
        line += ',' + std::to_string(f.reference_frame) + '\n';
        text += line;
    }
    return text;
}

void write_frame_table(const std::string& path, size_t frame, const FrameFields& fields) {
    // A piece of rows at a time: a table of millions of points is never
    // held whole.
    constexpr size_t piece = 1 << 16;
    AtomicWriter out(path);
    out.write(table_header(fields.unit));
    for (size_t first = 0; first < fields.size(); first += piece) out.write(table_rows(frame, fields, first, first + piece));
    out.commit();
}

} // namespace vantrel_host
