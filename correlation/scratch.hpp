// Per-thread scratch of one vantrel call: ten buffers, each with one slot per
// thread, allocated once per call in this order and freed before returning.
// More serve the speed of the search and the refinement: per thread the
// point's normalised reference samples, its deformed search window, the
// sample indices of its subset and the correlation of every candidate; per
// call the sample index offsets of the subset pixels and of the candidates.
// The bounded search adds per thread the correlation bounds of its lane
// groups and the list of candidates it scores exactly; per call the groups
// and each candidate's lane.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace dic::engine {

class Scratch {
public:
    // Zero-filled, so nothing a point reads depends on garbage. ok() is false
    // when any buffer could not be allocated.
    // candidates: number of search offsets. The search window comes later,
    // once its size is known (allocate_window).
    Scratch(int32_t num_threads, int32_t n, int32_t candidates)
        : threads_(static_cast<std::size_t>(num_threads)), n_(n > 0 ? n : 0),
          candidates_(static_cast<std::size_t>(candidates > 0 ? candidates : 0) + kPad) {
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
        pixel_index_ = alloc<int64_t>(per_n * threads);
        candidate_c_ = alloc<double>(candidates_ * threads);
        subset_index_ = alloc<int64_t>(per_n);
        candidate_index_ = alloc<int64_t>(candidates_);
        exact_list_ = alloc<int32_t>(candidates_ * threads);
        exact_index_ = alloc<int64_t>(candidates_ * threads);
        group_index_ = alloc<int64_t>(candidates_);
        candidate_lane_ = alloc<int32_t>(candidates_);
        pass_values_ = alloc<double>(6 * per_n * threads);
        pass_cells_ = alloc<int64_t>(per_n * threads);
        pass_pending_ = alloc<int32_t>((4 * per_n + 4) * threads);
    }
    // The search window: `doubles` per thread (plus padding). False when it
    // cannot be allocated; the search then reads the image directly.
    bool allocate_window(int64_t doubles) {
        window_ = static_cast<std::size_t>(doubles) + kPad;
        window_buf_ = alloc<double>(window_ * threads_);
        return window_buf_ != nullptr;
    }
    // The bounds of `groups` lane groups of eight and `box_span` column sums
    // of samples and of squares, per thread. False when they cannot be
    // allocated; the search then scores every candidate.
    bool allocate_bounds(int32_t groups, int64_t box_span) {
        bounds_ = 2 * 8 * static_cast<std::size_t>(groups) + 2 * static_cast<std::size_t>(box_span);
        bounds_buf_ = alloc<double>(bounds_ * threads_);
        return bounds_buf_ != nullptr;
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
        std::free(subset_index_);
        std::free(candidate_index_);
        std::free(exact_list_);
        std::free(exact_index_);
        std::free(group_index_);
        std::free(candidate_lane_);
        std::free(bounds_buf_);
        std::free(pass_values_);
        std::free(pass_cells_);
        std::free(pass_pending_);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool ok() const {
        return gradient_ && sd_row_ && params_ && update_ && hessian_ && samples_ && grad_x_ &&
               grad_y_ && active_ && iterations_ && ref_norm_ && pixel_index_ && candidate_c_ &&
               subset_index_ && candidate_index_ && exact_list_ && exact_index_ && group_index_ &&
               candidate_lane_ && pass_values_ && pass_cells_ && pass_pending_;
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
    double *window(int t) const { return window_buf_ + window_ * t; }
    // Per subset pixel, the index of its sample (window or image).
    int64_t *pixel_index(int t) const { return pixel_index_ + slot_n(t); }
    // The correlation of every candidate, in list order.
    double *candidate_c(int t) const { return candidate_c_ + candidates_ * t; }
    // The candidates the search scores exactly (list positions, and their
    // index offsets padded like candidate_index).
    int32_t *exact_list(int t) const { return exact_list_ + candidates_ * t; }
    int64_t *exact_index(int t) const { return exact_index_ + candidates_ * t; }
    // Lower bounds of the lanes' correlations, then upper bounds (8 per
    // group each), then the column sums.
    double *lane_bounds(int t) const { return bounds_buf_ + bounds_ * t; }
    // A sampling pass in vector lanes: six doubles, one cell index and four
    // list entries (plus four) per subset pixel.
    double *pass_values(int t) const { return pass_values_ + 6 * slot_n(t); }
    int64_t *pass_cells(int t) const { return pass_cells_ + slot_n(t); }
    int32_t *pass_pending(int t) const {
        return pass_pending_ + (4 * static_cast<std::size_t>(n_) + 4) * static_cast<std::size_t>(t);
    }
    // Per call: index offsets of the subset pixels and of the candidates.
    int64_t *subset_index() const { return subset_index_; }
    int64_t *candidate_index() const { return candidate_index_; }
    // Per call: the lane groups of the bounded search and each candidate's lane.
    int64_t *group_index() const { return group_index_; }
    int32_t *candidate_lane() const { return candidate_lane_; }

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

    std::size_t threads_;
    int32_t n_;
    std::size_t window_ = 0, bounds_ = 0, candidates_;
    double *gradient_ = nullptr, *sd_row_ = nullptr, *params_ = nullptr, *update_ = nullptr,
           *hessian_ = nullptr, *samples_ = nullptr, *grad_x_ = nullptr, *grad_y_ = nullptr;
    int32_t *active_ = nullptr, *iterations_ = nullptr;
    double *ref_norm_ = nullptr, *window_buf_ = nullptr, *candidate_c_ = nullptr, *bounds_buf_ = nullptr;
    int64_t *pixel_index_ = nullptr, *subset_index_ = nullptr, *candidate_index_ = nullptr;
    int32_t *exact_list_ = nullptr, *candidate_lane_ = nullptr;
    int64_t *exact_index_ = nullptr, *group_index_ = nullptr;
    double *pass_values_ = nullptr;
    int64_t *pass_cells_ = nullptr;
    int32_t *pass_pending_ = nullptr;
};

} // namespace dic::engine
