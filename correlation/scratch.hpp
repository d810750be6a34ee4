// Per-thread scratch of one vantrel call: ten buffers, each with one slot per
// thread, allocated once per call in this order and freed before returning.
// Four more serve the speed of the search and the refinement: the point's
// normalised reference samples, its deformed search window, the sample
// indices of its subset and the correlation of every candidate.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace dic::engine {

class Scratch {
public:
    // Zero-filled, so nothing a point reads depends on garbage. ok() is false
    // when any buffer could not be allocated.
    // window: doubles of the deformed search window of one point (0 when
    // the search reads the image directly); candidates: search offsets.
    Scratch(int32_t num_threads, int32_t n, int64_t window, int32_t candidates)
        : n_(n > 0 ? n : 0), window_(window > 0 ? window + kPad : kPad),
          candidates_((candidates > 0 ? candidates : 0) + kPad) {
        const std::size_t threads = static_cast<std::size_t>(num_threads);
        const std::size_t per_n = n_ > 0 ? static_cast<std::size_t>(n_) : 1;
        gradient_ = alloc<double>(6 * threads);
        sd_row_ = alloc<double>(6 * threads);
        params_ = alloc<double>(6 * threads);
        update_ = alloc<double>(6 * threads);
        hessian_ = alloc<double>(36 * threads);
        samples_ = alloc<double>(per_n * threads);
        grad_x_ = alloc<double>(per_n * threads);
        grad_y_ = alloc<double>(per_n * threads);
        active_ = alloc<int32_t>(threads);
        iterations_ = alloc<int32_t>(threads);
        ref_norm_ = alloc<double>(per_n * threads);
        window_buf_ = alloc<double>(static_cast<std::size_t>(window_) * threads);
        pixel_index_ = alloc<int64_t>(per_n * threads);
        candidate_c_ = alloc<double>(static_cast<std::size_t>(candidates_) * threads);
    }
    ~Scratch() {
        std::free(gradient_);
        std::free(sd_row_);
        std::free(params_);
        std::free(update_);
        std::free(hessian_);
        std::free(samples_);
        std::free(grad_x_);
        std::free(grad_y_);
        std::free(active_);
        std::free(iterations_);
        std::free(ref_norm_);
        std::free(window_buf_);
        std::free(pixel_index_);
        std::free(candidate_c_);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool ok() const {
        return gradient_ && sd_row_ && params_ && update_ && hessian_ && samples_ && grad_x_ &&
               grad_y_ && active_ && iterations_ && ref_norm_ && window_buf_ && pixel_index_ &&
               candidate_c_;
    }

    double *gradient(int t) const { return gradient_ + 6 * static_cast<std::size_t>(t); }
    double *sd_row(int t) const { return sd_row_ + 6 * static_cast<std::size_t>(t); }
    double *params(int t) const { return params_ + 6 * static_cast<std::size_t>(t); }
    double *update(int t) const { return update_ + 6 * static_cast<std::size_t>(t); }
    double *hessian(int t) const { return hessian_ + 36 * static_cast<std::size_t>(t); }
    double *samples(int t) const { return samples_ + slot_n(t); }
    double *grad_x(int t) const { return grad_x_ + slot_n(t); }
    double *grad_y(int t) const { return grad_y_ + slot_n(t); }
    int32_t &active(int t) const { return active_[t]; }
    int32_t &iterations(int t) const { return iterations_[t]; }
    // (R_j - mean_r) / norm_r of the point's subset pixels.
    double *ref_norm(int t) const { return ref_norm_ + slot_n(t); }
    // The deformed search window of the point, one double per pixel.
    double *window(int t) const { return window_buf_ + static_cast<std::size_t>(window_) * t; }
    // Per subset pixel, the index of its sample (window or image).
    int64_t *pixel_index(int t) const { return pixel_index_ + slot_n(t); }
    // The correlation of every candidate, in list order.
    double *candidate_c(int t) const { return candidate_c_ + static_cast<std::size_t>(candidates_) * t; }

    // Lanes of the search may read this far past the last candidate or the
    // end of the window.
    static constexpr int32_t kPad = 8;

private:
    template <typename T> static T *alloc(std::size_t count) {
        return static_cast<T *>(std::calloc(count, sizeof(T)));
    }
    std::size_t slot_n(int t) const {
        return static_cast<std::size_t>(n_) * static_cast<std::size_t>(t);
    }

    int32_t n_;
    int64_t window_;
    int32_t candidates_;
    double *gradient_ = nullptr, *sd_row_ = nullptr, *params_ = nullptr, *update_ = nullptr,
           *hessian_ = nullptr, *samples_ = nullptr, *grad_x_ = nullptr, *grad_y_ = nullptr;
    int32_t *active_ = nullptr, *iterations_ = nullptr;
    double *ref_norm_ = nullptr, *window_buf_ = nullptr, *candidate_c_ = nullptr;
    int64_t *pixel_index_ = nullptr;
};

} // namespace dic::engine
