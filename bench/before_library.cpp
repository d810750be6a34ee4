#include "before_library.hpp"

#include <dlfcn.h>

#include <cstdio>

namespace bench {
namespace {

VantrelCall g_before = nullptr;

} // namespace

bool load_before(const char *path) {
    // Local symbols: the library built here keeps its own exports.
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return false;
    }
    g_before = reinterpret_cast<VantrelCall>(dlsym(handle, "vantrel"));
    if (!g_before) std::fprintf(stderr, "%s has no vantrel: %s\n", path, dlerror());
    return g_before != nullptr;
}

VantrelCall before_vantrel() { return g_before; }

} // namespace bench
