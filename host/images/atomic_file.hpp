// Results are written under a temporary name next to their final path and
// renamed when complete, so a file with its final name is always whole.
#pragma once
#include <string>

namespace vantrel_host {

class AtomicFile {
public:
    explicit AtomicFile(std::string final_path);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const std::string& temp_path() const { return temp_; }
    // Renames the temporary file to the final path; throws HostError on failure.
    void commit();

private:
    std::string final_;
    std::string temp_;
    bool committed_ = false;
};

// Writes text to path through an AtomicFile.
void write_text_file(const std::string& path, const std::string& text);

// Creates a directory and its parents; throws HostError naming it on failure.
void make_directories(const std::string& path);

} // namespace vantrel_host
