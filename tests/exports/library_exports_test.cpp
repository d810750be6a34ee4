// Each built library, loaded by path at run time: every export resolves by
// its plain name and can be called through the pointer; the interpolation
// library carries no solver.
#include "vantrel.h"

#include <gtest/gtest.h>
#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

// A library's path and the names it must export.
struct Library {
    const char *path;
    std::vector<std::string> exports;
};

const Library kVantrel{VANTREL_LIBRARY_PATH,
                       {"vantrel", "interpolate2d", "interpolate_frame_cubic", "interpolate_point_cubic",
                        "inv36", "inv6x6", "inv3x3", "inv2x3"}};
// The interpolation library is expected to export only the three interpolation routines.
const Library kSorvel{SORVEL_LIBRARY_PATH,
                      {"interpolate2d", "interpolate_frame_cubic", "interpolate_point_cubic"}};

// RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than at a
// call. EXPECT is used because a helper returning a value cannot ASSERT; callers check the handle.
void *open_library(const char *path) {
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(nullptr, handle) << path << ": " << dlerror();
    return handle;
}

TEST(LibraryExports, EveryExportResolvesByName) {
    for (const Library *lib : {&kVantrel, &kSorvel}) {
        void *handle = open_library(lib->path);
        ASSERT_NE(nullptr, handle);
        for (const std::string &name : lib->exports)
            EXPECT_NE(nullptr, dlsym(handle, name.c_str())) << lib->path << ": " << name;
        dlclose(handle);
    }
}

TEST(LibraryExports, InterpolationLibraryHasNoSolvers) {
    void *handle = open_library(kSorvel.path);
    ASSERT_NE(nullptr, handle);
    for (const char *name : {"vantrel", "inv36", "inv6x6", "inv3x3", "inv2x3"})
        EXPECT_EQ(nullptr, dlsym(handle, name)) << name;
    dlclose(handle);
}

TEST(LibraryExports, CallsThroughResolvedPointers) {
    void *vantrel_lib = open_library(kVantrel.path);
    void *sorvel_lib = open_library(kSorvel.path);
    ASSERT_NE(nullptr, vantrel_lib);
    ASSERT_NE(nullptr, sorvel_lib);

    // decltype of the header declaration gives the pointer the declared signature.
    auto solve3 = reinterpret_cast<decltype(&inv3x3)>(dlsym(vantrel_lib, "inv3x3"));
    ASSERT_NE(nullptr, solve3);
    // The matrix is symmetric with determinant 18; Cramer's rule gives x = (6, 6, 12) / 18.
    const double a[9] = {2, 1, 0, 1, 3, 1, 0, 1, 4}, b[3] = {1, 2, 3};
    double x[3] = {0, 0, 0};
    solve3(a, b, x);
    EXPECT_EQ(6.0 / 18.0, x[0]);
    EXPECT_EQ(12.0 / 18.0, x[2]);

    // At a cell origin the point routine gives the pixel and the central
    // differences.
    auto point = reinterpret_cast<decltype(&interpolate_point_cubic)>(
        dlsym(sorvel_lib, "interpolate_point_cubic"));
    ASSERT_NE(nullptr, point);
    double image[16];
    // A 4x4 image of k * k; pixel (1, 1) is element 5, so its value is 25.
    for (int k = 0; k < 16; ++k) image[k] = k * k;
    double v = 0, gx = 0, gy = 0;
    // Cell (1, 1) with zero fractions; the x difference uses pixels (2, 1) = 81 and (0, 1) = 1,
    // the y difference (1, 2) = 36 and (1, 0) = 16.
    point(1, 1, 0.0, 0.0, image, &v, &gx, &gy, 4);
    EXPECT_EQ(25.0, v);
    EXPECT_EQ((81.0 - 1.0) * 0.5, gx);
    EXPECT_EQ((36.0 - 16.0) * 0.5, gy);

    dlclose(sorvel_lib);
    dlclose(vantrel_lib);
}

} // namespace
