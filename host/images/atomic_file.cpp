// Atomic result files: write under a temporary name, rename when complete.
#include "images/atomic_file.hpp"

#include "error.hpp"
#include "images/interrupt_cleanup.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace vantrel_host {

AtomicFile::AtomicFile(std::string final_path)
    : final_(std::move(final_path)),
      temp_(final_ + ".part" + std::to_string(static_cast<long>(getpid()))),
      cleanup_slot_(interrupt_cleanup::add_file(temp_)) {}

AtomicFile::~AtomicFile() {
    if (!committed_) std::remove(temp_.c_str());
    interrupt_cleanup::release(cleanup_slot_);
}

void AtomicFile::commit() {
    if (std::rename(temp_.c_str(), final_.c_str()) != 0) throw_write_error(final_, errno);
    committed_ = true;
    interrupt_cleanup::release(cleanup_slot_);
    cleanup_slot_ = -1;
}

void throw_write_error(const std::string& path, int err) {
    throw HostError(path + ": cannot write: " + (err != 0 ? std::strerror(err) : "the write did not complete"));
}

void write_text_file(const std::string& path, const std::string& text) {
    AtomicFile file(path);
    FILE* f = std::fopen(file.temp_path().c_str(), "wb");
    if (!f) throw_write_error(path, errno);
    errno = 0;
    int err = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0) err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
    if (err != 0) throw_write_error(path, err);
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
