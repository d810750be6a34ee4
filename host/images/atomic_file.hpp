// Results are written under a temporary name next to their final path and
// renamed when complete, so a file with its final name is always whole.
// Every failure names the final file and the system's reason; the temporary
// file is removed on failure, and on an interrupt (interrupt_cleanup).
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

namespace vantrel_host {

class AtomicFile {
public:
    explicit AtomicFile(std::string final_path);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& final_path() const { return final_; }
    const std::string& temp_path() const { return temp_; }
    // Renames the temporary file to the final path; throws HostError on failure.
    void commit();

private:
    std::string final_;
    std::string temp_;
    int cleanup_slot_ = -1;
    bool committed_ = false;
};

// A result file written piece by piece through an AtomicFile: whatever its
// size, only the piece in hand is in memory. The first failing write is
// reported (HostError naming the final path) by the next write or commit.
class AtomicWriter {
public:
    explicit AtomicWriter(const std::string& final_path);
    ~AtomicWriter();  // an uncommitted file is removed
    AtomicWriter(const AtomicWriter&) = delete;
    AtomicWriter& operator=(const AtomicWriter&) = delete;

    void write(const void* data, size_t size);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Flushes, closes and renames to the final path.
    void commit();

private:
    AtomicFile file_;
    FILE* f_ = nullptr;
};

// HostError "PATH: cannot write: REASON", REASON the system's message for
// the errno value err (a generic one when err is 0).
[[noreturn]] void throw_write_error(const std::string& path, int err);

// Writes text to path through an AtomicFile.
void write_text_file(const std::string& path, const std::string& text);

// Creates a directory and its parents; throws HostError naming it on failure.
void make_directories(const std::string& path);

} // namespace vantrel_host
