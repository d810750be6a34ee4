// Per-thread scratch of one vantrel call: ten buffers, each with one slot per
// thread, allocated once per call in this order and freed before returning.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace dic::engine {

class Scratch {
public:
    // Zero-filled, so nothing a point reads depends on garbage. ok() is false
    // when any buffer could not be allocated.
    Scratch(int32_t num_threads, int32_t n)
        : n_(n > 0 ? n : 0) {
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
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool ok() const {
        return gradient_ && sd_row_ && params_ && update_ && hessian_ && samples_ && grad_x_ &&
               grad_y_ && active_ && iterations_;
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

private:
    template <typename T> static T *alloc(std::size_t count) {
        return static_cast<T *>(std::calloc(count, sizeof(T)));
    }
    std::size_t slot_n(int t) const {
        return static_cast<std::size_t>(n_) * static_cast<std::size_t>(t);
    }

    int32_t n_;
    double *gradient_ = nullptr, *sd_row_ = nullptr, *params_ = nullptr, *update_ = nullptr,
           *hessian_ = nullptr, *samples_ = nullptr, *grad_x_ = nullptr, *grad_y_ = nullptr;
    int32_t *active_ = nullptr, *iterations_ = nullptr;
};

} // namespace dic::engine
