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

// The temporary name is the final path plus ".part" and the process id, for example
// out.png.part1234; it is registered with interrupt_cleanup so it can also be removed if the
// program is interrupted.
AtomicFile::AtomicFile(std::string final_path)
    : final_(std::move(final_path)),
      temp_(final_ + ".part" + std::to_string(static_cast<long>(getpid()))),
      cleanup_slot_(interrupt_cleanup::add_file(temp_)) {}

// An uncommitted temporary file is deleted; after commit the slot is already -1.
AtomicFile::~AtomicFile() {
    if (!committed_) std::remove(temp_.c_str());
    interrupt_cleanup::release(cleanup_slot_);
}

// On a failed rename committed_ stays false, so the destructor still removes the temporary file.
void AtomicFile::commit() {
    if (std::rename(temp_.c_str(), final_.c_str()) != 0) throw_write_error(final_, errno);
    committed_ = true;
    interrupt_cleanup::release(cleanup_slot_);
    cleanup_slot_ = -1;
}

// An err of 0 means no system reason is known, so a general message is used.
void throw_write_error(const std::string& path, int err) {
    throw HostError(path + ": cannot write: " + (err != 0 ? std::strerror(err) : "the write did not complete"));
}

AtomicWriter::AtomicWriter(const std::string& final_path) : file_(final_path) {
    f_ = std::fopen(file_.temp_path().c_str(), "wb");
    if (!f_) throw_write_error(file_.final_path(), errno);
}

AtomicWriter::~AtomicWriter() {
    if (f_ != nullptr) std::fclose(f_);
}

void AtomicWriter::write(const void* data, size_t size) {
    // Cleared first so a stale errno is never reported; EIO stands in when fwrite sets none.
    errno = 0;
    if (std::fwrite(data, 1, size, f_) != size) throw_write_error(file_.final_path(), errno ? errno : EIO);
}

void AtomicWriter::commit() {
    errno = 0;
    // Both flush and close are attempted and the first error wins; f_ is cleared so the destructor
    // will not close the stream again.
    int err = std::fflush(f_) != 0 ? (errno ? errno : EIO) : 0;
    errno = 0;
    if (std::fclose(f_) != 0 && err == 0) err = errno ? errno : EIO;
    f_ = nullptr;
    if (err != 0) throw_write_error(file_.final_path(), err);
    file_.commit();
}

void write_text_file(const std::string& path, const std::string& text) {
    AtomicWriter out(path);
    out.write(text);
    out.commit();
}

// Success from create_directories is not enough: a plain file already at that path is refused by
// the is_directory check.
void make_directories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec || !std::filesystem::is_directory(path))
        throw HostError(path + ": cannot create the output folder: " +
                        (ec ? ec.message() : std::string("not a folder")));
}

} // namespace vantrel_host
