// The table of paths an interrupted run removes, and its signal-safe sweep.
#include "images/interrupt_cleanup.hpp"

#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace vantrel_host::interrupt_cleanup {
namespace {

enum State : int { free_slot = 0, filling = 1, armed = 2 };
enum Kind : int { file_kind = 0, folder_kind = 1 };

struct Slot {
    std::atomic<int> state{free_slot};
    int kind = file_kind;
    char path[PATH_MAX] = {};
};

// Enough for every file a run writes at once (a frame's CSV and seven maps
// in parallel, the manifest, the summary) with room to spare.
constexpr int slot_count = 64;
Slot slots[slot_count];
std::atomic<int> open_commits{0};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' state");

int add(const std::string& path, int kind) {
    if (path.empty() || path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < slot_count; ++i) {
        int expected = free_slot;
        if (!slots[i].state.compare_exchange_strong(expected, filling, std::memory_order_acquire)) continue;
        slots[i].kind = kind;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].state.store(armed, std::memory_order_release);
        return i;
    }
    return -1;
}

} // namespace

int add_file(const std::string& path) { return add(path, file_kind); }
int add_folder(const std::string& path) { return add(path, folder_kind); }

void release(int slot) {
    if (slot >= 0 && slot < slot_count) slots[slot].state.store(free_slot, std::memory_order_release);
}

Commit::Commit() {
    sigset_t held;
    sigemptyset(&held);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
    open_commits.fetch_add(1, std::memory_order_acq_rel);
}

Commit::~Commit() {
    open_commits.fetch_sub(1, std::memory_order_acq_rel);
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void remove_all_from_signal_handler() noexcept {
    // A commit's thread holds the signals off, so this is another thread.
    const timespec pause{0, 1000000};
    while (open_commits.load(std::memory_order_acquire) > 0) ::nanosleep(&pause, nullptr);
    for (int pass = 0; pass < 2; ++pass)
        for (Slot& s : slots) {
            if (s.state.load(std::memory_order_acquire) != armed || s.kind != pass) continue;
            if (pass == file_kind) ::unlink(s.path);
            else ::rmdir(s.path);
        }
}

} // namespace vantrel_host::interrupt_cleanup
