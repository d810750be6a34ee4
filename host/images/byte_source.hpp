// The bytes of an encoded image, from a file or from memory, behind one
// small reading interface, so the decoders have a single path for both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vantrel_host {

class ByteSource {
public:
    // Opens a regular file for reading; throws HostError naming it when it
    // cannot be opened or is anything else (a folder, a FIFO, a device), at
    // once: it never waits for a FIFO's writer.
    explicit ByteSource(const std::string& path);
    // Reads from data[0 .. size-1], which must outlive the source.
    ByteSource(const uint8_t* data, size_t size);
    ~ByteSource();
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    // Copies up to n bytes from the current position; returns how many.
    size_t read(void* dst, size_t n);
    // Moves to an absolute position (past the end, reads then give nothing).
    void seek(uint64_t offset) { pos_ = offset; }
    uint64_t tell() const { return pos_; }
    uint64_t size() const { return size_; }

private:
    FILE* file_ = nullptr;
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    uint64_t file_pos_ = 0;  // where the stream stands, to seek only when needed
};

} // namespace vantrel_host
