// Writing the map files of a frame.
#include "output/maps.hpp"

#include "error.hpp"
#include "images/image_io.hpp"
#include "output/map_picture.hpp"

namespace vantrel_host {

std::vector<std::string> frame_map_paths(const std::string& prefix, const MapOptions& options) {
    std::vector<std::string> paths;
    // The file name is the prefix, an underscore, the field name and .png. For example, prefix
    // "out/f0003" with umag gives "out/f0003_umag.png".
    for (MapField f : options.fields) paths.push_back(prefix + "_" + map_field_name(f) + ".png");
    return paths;
}

std::vector<std::string> write_frame_maps(const std::string& prefix, const Image& reference,
                                          const std::vector<GridPoint>& points, const FrameFields& fields,
                                          const MapOptions& options) {
    // This returns before any drawing when no maps are asked for, so the reference is not scanned.
    if (options.fields.empty()) return {};
    return write_frame_maps(prefix, map_base(reference, points), fields, options);
}

std::vector<std::string> write_frame_maps(const std::string& prefix, const MapBase& base, const FrameFields& fields,
                                          const MapOptions& options) {
    std::vector<std::string> paths = frame_map_paths(prefix, options);
    if (paths.empty()) return paths;
    // The pictures are independent: draw and write them in parallel,
    // carrying the first error out of the parallel region.
    std::vector<std::string> errors(paths.size());
#pragma omp parallel for schedule(dynamic, 1)
    // Dynamic scheduling with chunks of one hands pictures out as threads finish, since pictures
    // differ in cost.
    for (size_t k = 0; k < paths.size(); ++k) {
        try {
            const MapField f = options.fields[k];
            const Canvas c = render_map(base, fields, f, options.range_of(f));
            write_png_rgb(paths[k], c.width, c.height, c.rgb);
        } catch (const std::exception& e) {
            errors[k] = e.what();
        }
    }
    // The error thrown is the first in field order, after every picture is done; any others are
    // dropped.
    for (const std::string& e : errors)
        if (!e.empty()) throw HostError(e);
    return paths;
}

} // namespace vantrel_host
