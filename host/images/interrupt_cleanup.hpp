// Paths to remove if the process is interrupted: a fixed table that a signal
// handler walks with unlink(2) and rmdir(2) alone, so that Ctrl-C never
// leaves a temporary file (or a folder the run created and left empty).
#pragma once
#include <csignal>
#include <string>

namespace vantrel_host::interrupt_cleanup {

// Registers a file to unlink, or a folder to rmdir (after every file, and
// only when it is empty). Returns the slot to release once the path no
// longer needs removing, or -1 when the path is too long or the table is
// full (the path is then simply not removed on an interrupt).
int add_file(const std::string& path);
int add_folder(const std::string& path);
void release(int slot);

// Changes the sweep must see whole or not at all, such as writing the
// manifest that lists a frame and releasing that frame's files: while a
// Commit lives, its thread holds off SIGINT, SIGTERM and SIGHUP (they come
// when it ends), and a sweep on another thread waits for it to end.
class Commit {
public:
    Commit();
    ~Commit();
    Commit(const Commit&) = delete;
    Commit& operator=(const Commit&) = delete;

private:
    sigset_t before_;
};

// Unlinks every registered file, then removes every registered folder that
// is empty, once no Commit is open. Async-signal-safe: atomics,
// nanosleep(2), unlink(2) and rmdir(2) only.
void remove_all_from_signal_handler() noexcept;

} // namespace vantrel_host::interrupt_cleanup
