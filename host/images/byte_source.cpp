// Encoded image bytes from a file or from memory behind one reading interface.
#include "images/byte_source.hpp"

#include "error.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel_host {
namespace {

std::string file_kind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

} // namespace

ByteSource::ByteSource(const std::string& path) {
    // Opened without waiting (a FIFO with no writer would block open for
    // ever) and checked to be a regular file before a byte is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw HostError(path + ": cannot read: " + std::strerror(errno));
    struct stat st {};
    const bool stat_ok = fstat(fd, &st) == 0;
    if (!stat_ok || !S_ISREG(st.st_mode)) {
        const int err = errno;
        close(fd);
        if (!stat_ok) throw HostError(path + ": cannot read: " + std::strerror(err));
        throw HostError(path + ": cannot read: " + file_kind(st.st_mode) + ", not a regular file");
    }
    // Reads of a regular file never wait; blocking mode for the stream all the same.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file_ = fdopen(fd, "rb");
    if (!file_) {
        const int err = errno;
        close(fd);
        throw HostError(path + ": cannot read: " + std::strerror(err));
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
