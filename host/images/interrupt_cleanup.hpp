// Paths to remove if the process is interrupted: a fixed table that a signal
// handler walks with unlink(2) and rmdir(2) alone, so that Ctrl-C never
// leaves a temporary file (or a folder the run created and left empty).
#pragma once
#include <string>

namespace vantrel_host::interrupt_cleanup {

// Registers a file to unlink, or a folder to rmdir (after every file, and
// only when it is empty). Returns the slot to release once the path no
// longer needs removing, or -1 when the path is too long or the table is
// full (the path is then simply not removed on an interrupt).
int add_file(const std::string& path);
int add_folder(const std::string& path);
void release(int slot);

// Unlinks every registered file, then removes every registered folder that
// is empty. Async-signal-safe: atomics, unlink(2) and rmdir(2) only.
void remove_all_from_signal_handler() noexcept;

} // namespace vantrel_host::interrupt_cleanup
