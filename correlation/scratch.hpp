// Per-thread scratch of one vantrel call: ten buffers, each with one slot per
// thread, allocated once per call in this order and freed before returning.
// More serve the speed of the search and the refinement: per thread the
// point's normalised reference samples, its deformed search window, the
// sample indices of its subset and the correlation of every candidate; per
// call the sample index offsets of the subset pixels and of the candidates.
// The bounded search adds per thread the correlation bounds of its lane
// groups and the list of candidates it scores exactly; per call the groups
// and each candidate's lane.
//
// Every buffer starts on a cache line and every thread's slot spans whole
// lines (its element count rounded up): the threads write their slots in
// every iteration, and slots of six doubles side by side put two threads on
// one line, which cost each thread 10 to 15 % when both ran.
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
        : threads_(static_cast<std::size_t>(num_threads)),
          n_(whole_lines(n > 0 ? static_cast<std::size_t>(n) : 1, 8)),
          candidates_(whole_lines(static_cast<std::size_t>(candidates > 0 ? candidates : 0) + kPad, 8)),
          pending_(whole_lines(4 * n_ + 4, 4)) {
        const std::size_t threads = threads_;
        gradient_ = alloc<double>(kSmall * threads);
        sd_row_ = alloc<double>(kSmall * threads);
        params_ = alloc<double>(kSmall * threads);
        update_ = alloc<double>(kSmall * threads);
        hessian_ = alloc<double>(kHessian * threads);
        samples_ = alloc<double>(n_ * threads);
        grad_x_ = alloc<double>(n_ * threads);
        grad_y_ = alloc<double>(n_ * threads);
        active_ = alloc<int32_t>(kCounter * threads);
        iterations_ = alloc<int32_t>(kCounter * threads);
        ref_norm_ = alloc<double>(n_ * threads);
        pixel_index_ = alloc<int64_t>(n_ * threads);
        candidate_c_ = alloc<double>(candidates_ * threads);
        subset_index_ = alloc<int64_t>(n_);
        candidate_index_ = alloc<int64_t>(candidates_);
        exact_list_ = alloc<int32_t>(candidates_ * threads);
        exact_index_ = alloc<int64_t>(candidates_ * threads);
        group_index_ = alloc<int64_t>(candidates_);
        candidate_lane_ = alloc<int32_t>(candidates_);
        pass_values_ = alloc<double>(6 * n_ * threads);
        pass_cells_ = alloc<int64_t>(n_ * threads);
        pass_pending_ = alloc<int32_t>(pending_ * threads);
    }
    // The search window: `doubles` per thread (plus padding). False when it
    // cannot be allocated; the search then reads the image directly.
    bool allocate_window(int64_t doubles) {
        window_ = whole_lines(static_cast<std::size_t>(doubles) + kPad, 8);
        window_buf_ = alloc<double>(window_ * threads_);
        return window_buf_ != nullptr;
    }
    // The bounds of `groups` lane groups of eight and `box_span` column sums
    // of samples and of squares, per thread. False when they cannot be
    // allocated; the search then scores every candidate.
    bool allocate_bounds(int32_t groups, int64_t box_span) {
        bounds_ = whole_lines(2 * 8 * static_cast<std::size_t>(groups) + 2 * static_cast<std::size_t>(box_span), 8);
        bounds_buf_ = alloc<double>(bounds_ * threads_);
        return bounds_buf_ != nullptr;
    }
    ~Scratch() {
        for (int k = 0; k < raw_count_; ++k) std::free(raw_[k]);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool ok() const {
        return gradient_ && sd_row_ && params_ && update_ && hessian_ && samples_ && grad_x_ &&
               grad_y_ && active_ && iterations_ && ref_norm_ && pixel_index_ && candidate_c_ &&
               subset_index_ && candidate_index_ && exact_list_ && exact_index_ && group_index_ &&
               candidate_lane_ && pass_values_ && pass_cells_ && pass_pending_;
    }

    double *gradient(int t) const { return gradient_ + kSmall * static_cast<std::size_t>(t); }
    double *sd_row(int t) const { return sd_row_ + kSmall * static_cast<std::size_t>(t); }
    double *params(int t) const { return params_ + kSmall * static_cast<std::size_t>(t); }
    double *update(int t) const { return update_ + kSmall * static_cast<std::size_t>(t); }
    double *hessian(int t) const { return hessian_ + kHessian * static_cast<std::size_t>(t); }
    double *samples(int t) const { return samples_ + slot_n(t); }
    double *grad_x(int t) const { return grad_x_ + slot_n(t); }
    double *grad_y(int t) const { return grad_y_ + slot_n(t); }
    int32_t &active(int t) const { return active_[kCounter * static_cast<std::size_t>(t)]; }
    int32_t &iterations(int t) const { return iterations_[kCounter * static_cast<std::size_t>(t)]; }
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
    int32_t *pass_pending(int t) const { return pass_pending_ + pending_ * static_cast<std::size_t>(t); }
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
    static constexpr std::size_t kLine = 64;
    // Elements per thread of the six-double, Hessian and counter slots: whole lines.
    static constexpr std::size_t kSmall = 8, kHessian = 40, kCounter = 16;

    // count elements of `size` bytes, rounded up to whole cache lines.
    static std::size_t whole_lines(std::size_t count, std::size_t size) {
        const std::size_t per_line = kLine / size;
        return (count + per_line - 1) / per_line * per_line;
    }
    // Zero-filled, on a cache line; null when out of memory. calloc, not
    // aligned_alloc and memset: pages nobody touches stay unmapped.
    template <typename T> T *alloc(std::size_t count) {
        if (count > (SIZE_MAX - 2 * kLine) / sizeof(T) || raw_count_ == kMaxBuffers) return nullptr;
        void *raw = std::calloc(count * sizeof(T) + kLine, 1);
        if (!raw) return nullptr;
        raw_[raw_count_++] = raw;
        const std::size_t misalign = reinterpret_cast<std::uintptr_t>(raw) % kLine;
        void *line = static_cast<char *>(raw) + (misalign ? kLine - misalign : 0);
        return static_cast<T *>(line);
    }
    std::size_t slot_n(int t) const { return n_ * static_cast<std::size_t>(t); }

    static constexpr int kMaxBuffers = 32;
    void *raw_[kMaxBuffers] = {};  // what calloc returned, freed by the destructor
    int raw_count_ = 0;
    std::size_t threads_;
    std::size_t n_;  // elements per thread of the subset-sized slots
    std::size_t window_ = 0, bounds_ = 0, candidates_, pending_;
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
