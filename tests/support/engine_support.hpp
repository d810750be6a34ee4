// Fixtures of the vantrel tests: a problem builder with the caller's own
// statistics, analytic speckle images, offset lists, stdout capture and
// memory that ends right before an inaccessible page.
#pragma once

#include "vantrel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace engine_test {

constexpr double kInvalid = -1e12;

// Offsets of a (2h+1) x (2w+1) rectangle, dx in the outer loop.
inline std::vector<pixel_offset> rectangle(int h, int w) {
    std::vector<pixel_offset> out;
    for (int dx = -h; dx <= h; ++dx)
        for (int dy = -w; dy <= w; ++dy) out.push_back({dx, dy});
    return out;
}
inline std::vector<pixel_offset> square(int h) { return rectangle(h, h); }

// Smooth speckle: a grey level plus Gaussian blobs at fixed pseudo-random
// places, evaluated analytically at any real position.
class Speckle {
public:
    Speckle(double extent_x, double extent_y, double sigma = 2.5, unsigned seed = 7)
        : sigma_(sigma) {
        uint64_t s = seed * 6364136223846793005ull + 1442695040888963407ull;
        auto next = [&s] {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<double>(s >> 11) / 9007199254740992.0;
        };
        const int count = static_cast<int>(extent_x * extent_y / (3.0 * sigma * sigma)) + 1;
        for (int k = 0; k < count; ++k)
            blobs_.push_back({-6 + (extent_x + 12) * next(), -6 + (extent_y + 12) * next(),
                              40.0 + 80.0 * next()});
    }
    double operator()(double x, double y) const {
        double v = 60.0;
        const double reach = 6.0 * sigma_, w = -0.5 / (sigma_ * sigma_);
        for (const Blob &b : blobs_) {
            const double ex = x - b.x, ey = y - b.y;
            if (std::fabs(ex) > reach || std::fabs(ey) > reach) continue;
            v += b.amplitude * std::exp(w * (ex * ex + ey * ey));
        }
        return v;
    }

private:
    struct Blob {
        double x, y, amplitude;
    };
    double sigma_;
    std::vector<Blob> blobs_;
};

// Image whose pixel (x, y) is f(x, y).
inline std::vector<double> sample_image(int rows, int cols,
                                        const std::function<double(double, double)> &f) {
    std::vector<double> img(static_cast<std::size_t>(rows) * cols);
    for (int x = 0; x < rows; ++x)
        for (int y = 0; y < cols; ++y) img[static_cast<std::size_t>(x) * cols + y] = f(x, y);
    return img;
}

// Rough, non-smooth image with values in [0, 200).
inline std::vector<double> noise_image(int rows, int cols, unsigned seed = 3) {
    uint64_t s = seed;
    return sample_image(rows, cols, [&s](double, double) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>((s >> 33) % 20000) / 100.0;
    });
}

// The four numbers per cell of the bilinear table mode, at the start of
// blocks of `stride` doubles; the rest of each block holds `filler`.
inline std::vector<double> bilinear_table(const std::vector<double> &img, int rows, int cols,
                                          int stride, double filler = 0.0) {
    std::vector<double> out(img.size() * stride, filler);
    for (int x = 0; x < rows; ++x)
        for (int y = 0; y < cols; ++y) {
            double *c = &out[(static_cast<std::size_t>(x) * cols + y) * stride];
            if (x + 1 >= rows || y + 1 >= cols) {
                c[0] = c[1] = c[2] = c[3] = 0.0;
                continue;
            }
            const double f00 = img[x * cols + y], f01 = img[x * cols + y + 1];
            const double f10 = img[(x + 1) * cols + y], f11 = img[(x + 1) * cols + y + 1];
            c[0] = f00;
            c[1] = f10 - f00;
            c[2] = f01 - f00;
            c[3] = f00 + f11 - f10 - f01;
        }
    return out;
}

inline std::vector<double> bicubic_table(const std::vector<double> &img, int rows, int cols) {
    std::vector<double> out(img.size() * 16);
    interpolate_frame_cubic(out.data(), img.data(), rows, cols);
    return out;
}

// The four interpolation modes and the settings that select them.
enum class Mode { BilinearPixel, BilinearTable, BicubicPixel, BicubicTable };

inline const char *mode_name(Mode m) {
    switch (m) {
    case Mode::BilinearPixel: return "BilinearPixel";
    case Mode::BilinearTable: return "BilinearTable";
    case Mode::BicubicPixel: return "BicubicPixel";
    default: return "BicubicTable";
    }
}

inline correlation_settings default_settings() {
    correlation_settings s{};
    s.max_iterations = 20;
    s.num_threads = 1;
    s.chunk_size = 1;
    s.verbose = 0;
    s.coef_stride = 1;
    s.interp_kind = 1;
    s.image_form = 0;
    s.tolerance = 1e-6;
    s.min_correlation = 0.0;
    return s;
}

// Everything one vantrel call takes. The reference statistics are computed
// here, by the caller's definition, for every point added.
struct Problem {
    int rows = 0, cols = 0;
    std::vector<double> reference, deformed; // deformed: raw pixels or per-cell numbers
    std::vector<double> coords, stats, result;
    std::vector<pixel_offset> search{{0, 0}}, subset{{0, 0}};
    int num_search = -1; // -1: search.size()
    correlation_settings settings = default_settings();
    const double *reference_ptr = nullptr; // overrides reference.data() when set
    const double *deformed_ptr = nullptr;  // overrides deformed.data() when set

    // Mean and deviation norm of the reference subset at pixel (xp, yp).
    void reference_stats_at(int xp, int yp, double &mean, double &norm) const {
        const double *ref = reference_ptr ? reference_ptr : reference.data();
        double sum = 0.0;
        for (const pixel_offset &o : subset) sum += ref[(xp + o.dx) * cols + yp + o.dy];
        mean = sum / static_cast<double>(subset.size());
        double dev = 0.0;
        for (const pixel_offset &o : subset) {
            const double d = ref[(xp + o.dx) * cols + yp + o.dy] - mean;
            dev += d * d;
        }
        norm = std::sqrt(dev);
    }

    // Adds a point; statistics from the reference subset when it lies inside
    // the image, else the given fallback norm (mean 0).
    std::size_t add_point(double x, double y, double ux = 0.0, double uy = 0.0,
                          double c_in = 1.0, double fallback_norm = 1.0) {
        coords.push_back(x);
        coords.push_back(y);
        std::vector<double> st(9, 0.0);
        const auto xp = static_cast<int64_t>(x), yp = static_cast<int64_t>(y);
        bool inside = std::isfinite(x) && std::isfinite(y);
        for (const pixel_offset &o : subset)
            inside = inside && xp + o.dx >= 0 && xp + o.dx < rows && yp + o.dy >= 0 &&
                     yp + o.dy < cols;
        if (inside) {
            reference_stats_at(static_cast<int>(xp), static_cast<int>(yp), st[8], st[7]);
        } else {
            st[7] = fallback_norm;
        }
        stats.insert(stats.end(), st.begin(), st.end());
        result.insert(result.end(), {ux, uy, 0.0, 0.0, 0.0, 0.0, c_in});
        return coords.size() / 2 - 1;
    }

    double *record(std::size_t i) { return &result[7 * i]; }
    std::vector<double> record_copy(std::size_t i) const {
        return {result.begin() + 7 * i, result.begin() + 7 * i + 7};
    }

    problem_dims dims() const {
        return {rows, cols, static_cast<int32_t>(coords.size() / 2),
                num_search < 0 ? static_cast<int32_t>(search.size()) : num_search,
                static_cast<int32_t>(subset.size())};
    }

    void run() {
        const problem_dims d = dims();
        vantrel(reference_ptr ? reference_ptr : reference.data(),
                deformed_ptr ? deformed_ptr : deformed.data(), coords.data(), search.data(),
                subset.data(), &d, stats.data(), result.data(), &settings);
    }

    // Selects a mode and lays out `deformed` from the raw deformed pixels.
    void use_mode(Mode m, const std::vector<double> &raw, int bilinear_stride = 4) {
        settings.interp_kind = (m == Mode::BilinearPixel || m == Mode::BilinearTable) ? 2 : 1;
        settings.image_form = (m == Mode::BilinearTable || m == Mode::BicubicTable) ? 6 : 0;
        switch (m) {
        case Mode::BilinearTable:
            settings.coef_stride = bilinear_stride;
            deformed = bilinear_table(raw, rows, cols, bilinear_stride);
            break;
        case Mode::BicubicTable:
            settings.coef_stride = 16;
            deformed = bicubic_table(raw, rows, cols);
            break;
        default:
            settings.coef_stride = 1;
            deformed = raw;
        }
    }
};

inline bool is_invalid(const double *r) {
    for (int k = 0; k < 7; ++k)
        if (r[k] != kInvalid) return false;
    return true;
}

// Runs f with standard output redirected to a temporary file and returns
// what was written.
inline std::string capture_stdout(const std::function<void()> &f) {
    std::fflush(stdout);
    FILE *tmp = std::tmpfile();
    const int saved = dup(fileno(stdout));
    dup2(fileno(tmp), fileno(stdout));
    f();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string out;
    std::rewind(tmp);
    char buf[4096];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, tmp)) > 0) out.append(buf, got);
    std::fclose(tmp);
    return out;
}

inline std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(const char *fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Number of (non-overlapping) occurrences of `needle` in `text`.
inline int count_of(const std::string &text, const std::string &needle) {
    int n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

// `count` elements of T whose last one ends exactly where an inaccessible
// page begins: any read past the end faults.
template <typename T> class GuardedArray {
public:
    explicit GuardedArray(std::size_t count) : count_(count) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = count * sizeof(T);
        usable_ = (bytes + page - 1) / page * page;
        base_ = static_cast<char *>(
            mmap(nullptr, usable_ + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) std::abort();
        if (mprotect(base_ + usable_, page, PROT_NONE) != 0) std::abort();
        data_ = reinterpret_cast<T *>(base_ + usable_ - bytes);
    }
    ~GuardedArray() { munmap(base_, usable_ + static_cast<std::size_t>(sysconf(_SC_PAGESIZE))); }
    GuardedArray(const GuardedArray &) = delete;
    GuardedArray &operator=(const GuardedArray &) = delete;

    T *data() { return data_; }
    T &operator[](std::size_t k) { return data_[k]; }
    std::size_t size() const { return count_; }

private:
    std::size_t count_, usable_ = 0;
    char *base_ = nullptr;
    T *data_ = nullptr;
};

} // namespace engine_test
