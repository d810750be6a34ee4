// Encoded image bytes from a file or from memory behind one reading interface.
#include "images/byte_source.hpp"

#include "error.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vantrel_host {

ByteSource::ByteSource(const std::string& path) : file_(std::fopen(path.c_str(), "rb")) {
    if (!file_) throw HostError(path + ": cannot read: " + std::strerror(errno));
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file_);
        throw HostError(path + (S_ISDIR(st.st_mode) ? ": cannot read: is a folder" : ": cannot read: not a regular file"));
    }
    size_ = static_cast<uint64_t>(st.st_size);
}

ByteSource::ByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}

ByteSource::~ByteSource() {
    if (file_) std::fclose(file_);
}

size_t ByteSource::read(void* dst, size_t n) {
    if (pos_ >= size_ || n == 0) return 0;
    if (n > size_ - pos_) n = static_cast<size_t>(size_ - pos_);
    if (file_) {
        if (file_pos_ != pos_ && fseeko(file_, static_cast<off_t>(pos_), SEEK_SET) != 0) return 0;
        n = std::fread(dst, 1, n, file_);
        file_pos_ = pos_ + n;
    } else {
        std::memcpy(dst, data_ + pos_, n);
    }
    pos_ += n;
    return n;
}

} // namespace vantrel_host
