// An array placed against an inaccessible page, so that the first read or
// write past its end (Guard::After) or before its start (Guard::Before)
// faults at once instead of touching neighbouring memory.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <vector>

enum class Guard { After, Before };

inline const char *guard_name(Guard g) { return g == Guard::After ? "after" : "before"; }

template <typename T> class GuardedArray {
public:
    GuardedArray(std::size_t count, Guard guard) : count_(count) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t bytes = (count > 0 ? count : 1) * sizeof(T);
        const std::size_t pages = (bytes + page - 1) / page;
        length_ = (pages + 1) * page;
        // cppcheck-suppress invalidFunctionArg ; an anonymous mapping takes fd -1
        void *base = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<char *>(base);
        if (guard == Guard::After) {
            // The array ends exactly where the inaccessible last page begins.
            mprotect(base_ + pages * page, page, PROT_NONE);
            data_ = static_cast<T *>(static_cast<void *>(base_ + pages * page - count * sizeof(T)));
        } else {
            // The array starts exactly where the inaccessible first page ends.
            mprotect(base_, page, PROT_NONE);
            data_ = static_cast<T *>(static_cast<void *>(base_ + page));
        }
    }
    GuardedArray(const std::vector<T> &values, Guard guard) : GuardedArray(values.size(), guard) {
        if (!values.empty()) std::memcpy(data_, values.data(), values.size() * sizeof(T));
    }
    ~GuardedArray() { munmap(base_, length_); }
    GuardedArray(const GuardedArray &) = delete;
    GuardedArray &operator=(const GuardedArray &) = delete;

    T *data() { return data_; }
    const T *data() const { return data_; }
    T &operator[](std::size_t k) { return data_[k]; }
    const T &operator[](std::size_t k) const { return data_[k]; }
    std::size_t size() const { return count_; }
    std::vector<T> copy() const { return std::vector<T>(data_, data_ + count_); }

private:
    std::size_t count_;
    std::size_t length_ = 0;
    char *base_ = nullptr;
    T *data_ = nullptr;
};
