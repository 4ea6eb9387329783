// A file of bytes: the transfer file, read or written as a stream. Throws FileError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Digest.h"
#include "platform/UniqueFd.h"

namespace pelerin {

class ByteFile {
  public:
    ByteFile() = default;
    // Writes out what is buffered; a failure here cannot be reported and is dropped.
    ~ByteFile();
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;

    // Opens an existing file for reading.
    void OpenRead(const std::string& path);
    // Creates the file for writing, replacing an existing one.
    void Create(const std::string& path);
    bool IsOpen() const { return fd_.Valid(); }
    const std::string& Path() const { return path_; }

    // Up to `length` bytes; fewer only at the end of the file.
    size_t Read(uint8_t* buffer, size_t length);
    // Writes go through a buffer; Flush hands it to the system.
    void Write(const uint8_t* data, size_t length);
    void WriteByte(uint8_t byte) {
        buffer_.push_back(byte);
        if (buffer_.size() >= kBufferBytes) {
            Flush();
        }
    }
    void Flush();
    // Flushes the file and its directory entry to disk; a failure is final for this
    // descriptor.
    void Sync();
    int64_t Size() const;
    // Flushes what is buffered, then closes; the file is closed even when the flush fails.
    void Close();

    // The bytes handed to the system since Create, counted and digested on their way, so the
    // record of a received file says what it holds without reading it back.
    int64_t Written() const { return written_; }
    uint64_t WrittenDigest() const { return digest_.Value(); }

  private:
    static constexpr size_t kBufferBytes = 64 * 1024;

    UniqueFd fd_;
    std::string path_;
    std::vector<uint8_t> buffer_;
    int64_t written_ = 0;
    Digest digest_;
};

}  // namespace pelerin
