// VTK XML structured grids or poly data with raw appended arrays, and .pvd series.
#include "output/vtk_writer.hpp"

#include "images/atomic_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

namespace vantrel_host {
namespace {

// The lattice of a point set: sorted distinct X and Y, and each point's node.
struct Lattice {
    std::vector<double> xs, ys;
    // node holds the index of each point's lattice node, X fastest. For example, on a 5 x 3
    // lattice, xs[2] and ys[1] give node 2 + 5 x 1 = 7.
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
        // X[i] is itself in xs, so lower_bound finds its exact index.
        const size_t ix = static_cast<size_t>(std::lower_bound(l.xs.begin(), l.xs.end(), f.X[i]) - l.xs.begin());
        const size_t iy = static_cast<size_t>(std::lower_bound(l.ys.begin(), l.ys.end(), f.Y[i]) - l.ys.begin());
        l.node[i] = ix + l.xs.size() * iy;
        // Returning a default Lattice sets usable to false, and the file is written as poly data.
        if (used[l.node[i]]++) return Lattice{};  // two points on one node
    }
    l.usable = true;
    return l;
}

// A data array of the appended block: its XML attributes, its size, and
// how to make its bytes (made when written, one array at a time).
struct Array {
    std::string name, type;  // type: Float64, Int64 or UInt8
    int components = 1;
    uint64_t bytes = 0;
    // Bytes are built only when the file is written, so at most one array's bytes are held at a
    // time.
    std::function<std::string()> make;
};

template <class T>
std::string bytes_of(const std::vector<T>& values) {
    // This copies the values' in-memory bytes as they are, with no conversion.
    std::string b(values.size() * sizeof(T), '\0');
    if (!b.empty()) std::memcpy(b.data(), values.data(), b.size());
    return b;
}

// The point arrays, each value placed at `slot[i]` of `count` (the lattice's
// nodes, or the points themselves).
std::vector<Array> point_arrays(const FrameFields& f, const std::vector<size_t>& slot, size_t count) {
    // Lattice nodes that no point sits on keep NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Array> out;
    const uint64_t doubles = count * sizeof(double);
    auto scalar = [&](const std::string& name, const std::vector<double>& v) {
        // The lambda holds v and slot by reference. Both must outlive the writing of the file,
        // which is why write_frame_vtk keeps the lattice and self alive until write_file.
        out.push_back({name, "Float64", 1, doubles, [&v, &slot, count, nan] {
                           std::vector<double> a(count, nan);
                           for (size_t i = 0; i < v.size(); ++i) a[slot[i]] = v[i];
                           return bytes_of(a);
                       }});
    };
    const std::string u = "_" + f.unit.name;
    // The displacement is a three-component vector with z = 0, so it can be named as the Vectors
    // attribute.
    out.push_back({"displacement" + u, "Float64", 3, 3 * doubles, [&f, &slot, count, nan] {
                       std::vector<double> disp(3 * count, nan);
                       for (size_t i = 0; i < f.size(); ++i) {
                           disp[3 * slot[i]] = f.u[i];
                           disp[3 * slot[i] + 1] = f.v[i];
                           disp[3 * slot[i] + 2] = 0.0;
                       }
                       return bytes_of(disp);
                   }});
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
    out.push_back({"status", "UInt8", 1, count, [&f, &slot, count] {
                       // 255 marks nodes with no point, as status_note says.
                       std::vector<uint8_t> status(count, 255);
                       for (size_t i = 0; i < f.size(); ++i) status[slot[i]] = static_cast<uint8_t>(f.status[i]);
                       return bytes_of(status);
                   }});
    return out;
}

// The XML of the arrays, their offsets into the appended data counted on
// from `offset`.
void arrays_xml(const std::vector<Array>& arrays, std::ostringstream& xml, uint64_t& offset, const char* indent) {
    for (const Array& a : arrays) {
        xml << indent << "<DataArray type=\"" << a.type << "\" Name=\"" << a.name << "\"";
        if (a.components > 1) xml << " NumberOfComponents=\"" << a.components << "\"";
        xml << " format=\"appended\" offset=\"" << offset << "\"/>\n";
        // Each appended array is preceded by its UInt64 byte count, as header_type says, so the
        // next offset moves on by 8 plus the bytes. For example, a 3-component Float64 array over
        // 100 nodes takes 2400 bytes, so the next array starts at 2408.
        offset += sizeof(uint64_t) + a.bytes;
    }
}

std::string status_note() {
    std::string note = "status: ";
    for (int k = 0; k < point_status_count; ++k)
        note += std::to_string(k) + " " + point_status_name(static_cast<PointStatus>(k)) + ", ";
    return note + "255 no point";
}

// The file: the XML, then the appended data, an array at a time.
void write_file(const std::string& path, const std::string& xml_head, const std::vector<const std::vector<Array>*>& groups) {
    AtomicWriter out(path);
    // The underscore opens the raw data. Offsets count from the byte after it, and the first
    // array's offset is 0.
    out.write(xml_head + "  <AppendedData encoding=\"raw\">\n   _");
    // Arrays must come out in the same order arrays_xml gave them offsets: points, then geometry,
    // then cells.
    for (const std::vector<Array>* group : groups)
        for (const Array& a : *group) {
            const std::string bytes = a.make();
            const uint64_t n = bytes.size();
            out.write(&n, sizeof n);
            out.write(bytes);
        }
    out.write(std::string("\n  </AppendedData>\n</VTKFile>\n"));
    // The file takes its final name only at commit.
    out.commit();
}

} // namespace

// The same lattice test as write_frame_vtk, so a caller can know the file's name in advance.
std::string vtk_extension(const FrameFields& fields) { return find_lattice(fields).usable ? ".vts" : ".vtp"; }

std::string write_frame_vtk(const std::string& stem, const FrameFields& f) {
    const Lattice l = find_lattice(f);
    std::ostringstream xml;
    uint64_t offset = 0;
    const std::string endian = "LittleEndian";
    std::string path;
    std::vector<Array> points, geometry, cells;
    // cppcheck-suppress variableScope ; the arrays read it when the file is written, below
    std::vector<size_t> self;
    if (l.usable) {
        path = stem + ".vts";
        const size_t nx = l.xs.size(), ny = l.ys.size(), count = nx * ny;
        // Extents are inclusive node indices. For example, nx 5 and ny 3 give "0 4 0 2 0 0".
        const std::string extent = "0 " + std::to_string(nx - 1) + " 0 " + std::to_string(ny - 1) + " 0 0";
        xml << "<?xml version=\"1.0\"?>\n<!-- " << status_note() << " -->\n"
            << "<VTKFile type=\"StructuredGrid\" version=\"1.0\" byte_order=\"" << endian
            << "\" header_type=\"UInt64\">\n  <StructuredGrid WholeExtent=\"" << extent << "\">\n    <Piece Extent=\""
            << extent << "\">\n      <PointData Scalars=\"status\" Vectors=\"displacement_" << f.unit.name << "\">\n";
        points = point_arrays(f, l.node, count);
        arrays_xml(points, xml, offset, "        ");
        // Nodes are laid out X fastest, ix + nx*iy, matching the slots that point_arrays filled
        // from l.node.
        geometry.push_back({"Points", "Float64", 3, 3 * count * sizeof(double), [&l, nx, ny, count] {
                                std::vector<double> xyz(3 * count);
                                for (size_t iy = 0; iy < ny; ++iy)
                                    for (size_t ix = 0; ix < nx; ++ix) {
                                        xyz[3 * (ix + nx * iy)] = l.xs[ix];
                                        xyz[3 * (ix + nx * iy) + 1] = l.ys[iy];
                                        xyz[3 * (ix + nx * iy) + 2] = 0.0;
                                    }
                                return bytes_of(xyz);
                            }});
        xml << "      </PointData>\n      <Points>\n";
        arrays_xml(geometry, xml, offset, "        ");
        xml << "      </Points>\n    </Piece>\n  </StructuredGrid>\n";
    } else {
        path = stem + ".vtp";
        const size_t n = f.size();
        self.resize(n);
        for (size_t i = 0; i < n; ++i) self[i] = i;
        xml << "<?xml version=\"1.0\"?>\n<!-- " << status_note() << " -->\n"
            << "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"" << endian
            << "\" header_type=\"UInt64\">\n  <PolyData>\n    <Piece NumberOfPoints=\"" << n
            << "\" NumberOfVerts=\"" << n << "\">\n      <PointData Scalars=\"status\" Vectors=\"displacement_"
            << f.unit.name << "\">\n";
        points = point_arrays(f, self, n);
        arrays_xml(points, xml, offset, "        ");
        geometry.push_back({"Points", "Float64", 3, 3 * n * sizeof(double), [&f, n] {
                                std::vector<double> xyz(3 * n);
                                for (size_t i = 0; i < n; ++i) {
                                    xyz[3 * i] = f.X[i];
                                    xyz[3 * i + 1] = f.Y[i];
                                    xyz[3 * i + 2] = 0.0;
                                }
                                return bytes_of(xyz);
                            }});
        xml << "      </PointData>\n      <Points>\n";
        arrays_xml(geometry, xml, offset, "        ");
        // Connectivity 0..n-1 and offsets 1..n make each point a vertex cell of its own.
        const auto numbers = [n](int64_t from) {
            std::vector<int64_t> v(n);
            for (size_t i = 0; i < n; ++i) v[i] = static_cast<int64_t>(i) + from;
            return bytes_of(v);
        };
        cells.push_back({"connectivity", "Int64", 1, n * sizeof(int64_t), [numbers] { return numbers(0); }});
        cells.push_back({"offsets", "Int64", 1, n * sizeof(int64_t), [numbers] { return numbers(1); }});
        xml << "      </Points>\n      <Verts>\n";
        arrays_xml(cells, xml, offset, "        ");
        xml << "      </Verts>\n    </Piece>\n  </PolyData>\n";
    }
    // cells stays empty for a structured grid, so it adds no bytes there.
    write_file(path, xml.str(), {&points, &geometry, &cells});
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
