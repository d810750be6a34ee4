// VTK XML structured grids or poly data with raw appended arrays, and .pvd series.
#include "output/vtk_writer.hpp"

#include "images/atomic_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>

namespace vantrel_host {
namespace {

// The lattice of a point set: sorted distinct X and Y, and each point's node.
struct Lattice {
    std::vector<double> xs, ys;
    std::vector<size_t> node;  // per point: ix + nx * iy
    bool usable = false;
};

Lattice find_lattice(const FrameFields& f) {
    Lattice l;
    l.xs = f.X;
    l.ys = f.Y;
    for (auto* v : {&l.xs, &l.ys}) {
        std::sort(v->begin(), v->end());
        v->erase(std::unique(v->begin(), v->end()), v->end());
    }
    const size_t nodes = l.xs.size() * l.ys.size();
    // A lattice at most half empty; the nodes of a grid over a region or a
    // mask leave holes, a scatter of points leaves nearly all of it empty.
    if (f.size() == 0 || nodes > 2 * f.size() + 16) return l;
    std::vector<uint8_t> used(nodes, 0);
    l.node.resize(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        const size_t ix = static_cast<size_t>(std::lower_bound(l.xs.begin(), l.xs.end(), f.X[i]) - l.xs.begin());
        const size_t iy = static_cast<size_t>(std::lower_bound(l.ys.begin(), l.ys.end(), f.Y[i]) - l.ys.begin());
        l.node[i] = ix + l.xs.size() * iy;
        if (used[l.node[i]]++) return Lattice{};  // two points on one node
    }
    l.usable = true;
    return l;
}

struct Array {
    std::string name, type;  // type: Float64 or UInt8
    int components = 1;
    std::string bytes;
};

template <class T>
Array array_of(const std::string& name, const char* type, const std::vector<T>& values, int components = 1) {
    Array a{name, type, components, std::string(values.size() * sizeof(T), '\0')};
    std::memcpy(a.bytes.data(), values.data(), a.bytes.size());
    return a;
}

// The point arrays, each value placed at `slot[i]` of `count` (the lattice's
// nodes, or the points themselves).
std::vector<Array> point_arrays(const FrameFields& f, const std::vector<size_t>& slot, size_t count) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Array> out;
    auto scalar = [&](const std::string& name, const std::vector<double>& v) {
        std::vector<double> a(count, nan);
        for (size_t i = 0; i < v.size(); ++i) a[slot[i]] = v[i];
        out.push_back(array_of(name, "Float64", a));
    };
    const std::string u = "_" + f.unit.name;
    std::vector<double> disp(3 * count, nan);
    for (size_t i = 0; i < f.size(); ++i) {
        disp[3 * slot[i]] = f.u[i];
        disp[3 * slot[i] + 1] = f.v[i];
        disp[3 * slot[i] + 2] = 0.0;
    }
    out.push_back(array_of("displacement" + u, "Float64", disp, 3));
    scalar("u" + u, f.u);
    scalar("v" + u, f.v);
    scalar("du_dX", f.du_dX);
    scalar("du_dY", f.du_dY);
    scalar("dv_dX", f.dv_dX);
    scalar("dv_dY", f.dv_dY);
    scalar("exx", f.exx);
    scalar("eyy", f.eyy);
    scalar("exy", f.exy);
    scalar("e1", f.e1);
    scalar("e2", f.e2);
    scalar("von_mises", f.von_mises);
    scalar("corr", f.correlation);
    scalar("uncertainty" + u, f.uncertainty);
    std::vector<uint8_t> status(count, 255);
    for (size_t i = 0; i < f.size(); ++i) status[slot[i]] = static_cast<uint8_t>(f.status[i]);
    out.push_back(array_of("status", "UInt8", status));
    return out;
}

// The XML of the arrays (offsets into the appended data) and that data.
void arrays_xml(const std::vector<Array>& arrays, std::ostringstream& xml, std::string& appended, const char* indent) {
    for (const Array& a : arrays) {
        xml << indent << "<DataArray type=\"" << a.type << "\" Name=\"" << a.name << "\"";
        if (a.components > 1) xml << " NumberOfComponents=\"" << a.components << "\"";
        xml << " format=\"appended\" offset=\"" << appended.size() << "\"/>\n";
        const uint64_t n = a.bytes.size();
        appended.append(reinterpret_cast<const char*>(&n), sizeof n);
        appended += a.bytes;
    }
}

std::string status_note() {
    std::string note = "status: ";
    for (int k = 0; k < point_status_count; ++k)
        note += std::to_string(k) + " " + point_status_name(static_cast<PointStatus>(k)) + ", ";
    return note + "255 no point";
}

void write_file(const std::string& path, const std::string& xml_head, const std::string& appended,
                const std::string& xml_tail) {
    write_text_file(path, xml_head + "  <AppendedData encoding=\"raw\">\n   _" + appended + "\n  </AppendedData>\n" +
                              xml_tail);
}

} // namespace

std::string vtk_extension(const FrameFields& fields) { return find_lattice(fields).usable ? ".vts" : ".vtp"; }

std::string write_frame_vtk(const std::string& stem, const FrameFields& f) {
    const Lattice l = find_lattice(f);
    std::ostringstream xml;
    std::string appended;
    const std::string endian = "LittleEndian";
    std::string path;
    if (l.usable) {
        path = stem + ".vts";
        const size_t nx = l.xs.size(), ny = l.ys.size(), count = nx * ny;
        const std::string extent = "0 " + std::to_string(nx - 1) + " 0 " + std::to_string(ny - 1) + " 0 0";
        xml << "<?xml version=\"1.0\"?>\n<!-- " << status_note() << " -->\n"
            << "<VTKFile type=\"StructuredGrid\" version=\"1.0\" byte_order=\"" << endian
            << "\" header_type=\"UInt64\">\n  <StructuredGrid WholeExtent=\"" << extent << "\">\n    <Piece Extent=\""
            << extent << "\">\n      <PointData Scalars=\"status\" Vectors=\"displacement_" << f.unit.name << "\">\n";
        arrays_xml(point_arrays(f, l.node, count), xml, appended, "        ");
        std::vector<double> xyz(3 * count);
        for (size_t iy = 0; iy < ny; ++iy)
            for (size_t ix = 0; ix < nx; ++ix) {
                xyz[3 * (ix + nx * iy)] = l.xs[ix];
                xyz[3 * (ix + nx * iy) + 1] = l.ys[iy];
                xyz[3 * (ix + nx * iy) + 2] = 0.0;
            }
        xml << "      </PointData>\n      <Points>\n";
        arrays_xml({array_of("Points", "Float64", xyz, 3)}, xml, appended, "        ");
        xml << "      </Points>\n    </Piece>\n  </StructuredGrid>\n";
    } else {
        path = stem + ".vtp";
        const size_t n = f.size();
        std::vector<size_t> self(n);
        for (size_t i = 0; i < n; ++i) self[i] = i;
        xml << "<?xml version=\"1.0\"?>\n<!-- " << status_note() << " -->\n"
            << "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"" << endian
            << "\" header_type=\"UInt64\">\n  <PolyData>\n    <Piece NumberOfPoints=\"" << n
            << "\" NumberOfVerts=\"" << n << "\">\n      <PointData Scalars=\"status\" Vectors=\"displacement_"
            << f.unit.name << "\">\n";
        arrays_xml(point_arrays(f, self, n), xml, appended, "        ");
        std::vector<double> xyz(3 * n);
        std::vector<int64_t> connectivity(n), offsets(n);
        for (size_t i = 0; i < n; ++i) {
            xyz[3 * i] = f.X[i];
            xyz[3 * i + 1] = f.Y[i];
            xyz[3 * i + 2] = 0.0;
            connectivity[i] = static_cast<int64_t>(i);
            offsets[i] = static_cast<int64_t>(i + 1);
        }
        xml << "      </PointData>\n      <Points>\n";
        arrays_xml({array_of("Points", "Float64", xyz, 3)}, xml, appended, "        ");
        xml << "      </Points>\n      <Verts>\n";
        arrays_xml({array_of("connectivity", "Int64", connectivity), array_of("offsets", "Int64", offsets)}, xml,
                   appended, "        ");
        xml << "      </Verts>\n    </Piece>\n  </PolyData>\n";
    }
    write_file(path, xml.str(), appended, "</VTKFile>\n");
    return path;
}

void write_series_pvd(const std::string& path, const std::vector<SeriesEntry>& entries) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\"?>\n<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
        << "  <Collection>\n";
    for (const SeriesEntry& e : entries)
        xml << "    <DataSet timestep=\"" << e.time << "\" group=\"\" part=\"0\" file=\"" << e.file << "\"/>\n";
    xml << "  </Collection>\n</VTKFile>\n";
    write_text_file(path, xml.str());
}

} // namespace vantrel_host
