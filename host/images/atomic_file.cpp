// Atomic result files: write under a temporary name, rename when complete.
#include "images/atomic_file.hpp"

#include "error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace vantrel_host {

AtomicFile::AtomicFile(std::string final_path)
    : final_(std::move(final_path)),
      temp_(final_ + ".part" + std::to_string(static_cast<long>(getpid()))) {}

AtomicFile::~AtomicFile() {
    if (!committed_) std::remove(temp_.c_str());
}

void AtomicFile::commit() {
    if (std::rename(temp_.c_str(), final_.c_str()) != 0)
        throw HostError(final_ + ": cannot write: " + std::strerror(errno));
    committed_ = true;
}

void write_text_file(const std::string& path, const std::string& text) {
    AtomicFile file(path);
    FILE* f = std::fopen(file.temp_path().c_str(), "wb");
    if (!f) throw HostError(path + ": cannot write: " + std::strerror(errno));
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) throw HostError(path + ": cannot write: write failed");
    file.commit();
}

void make_directories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec || !std::filesystem::is_directory(path))
        throw HostError(path + ": cannot create the output folder: " +
                        (ec ? ec.message() : std::string("not a folder")));
}

} // namespace vantrel_host
