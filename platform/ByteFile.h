// A file of bytes: the transfer file, read or written as a stream. Throws FileError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/UniqueFd.h"

namespace pelerin {

class ByteFile {
  public:
    // Opens an existing file for reading.
    void OpenRead(const std::string& path);
    // Creates the file for writing, replacing an existing one.
    void Create(const std::string& path);
    bool IsOpen() const { return fd_.Valid(); }
    const std::string& Path() const { return path_; }

    // Up to `length` bytes; fewer only at the end of the file.
    size_t Read(uint8_t* buffer, size_t length);
    void Write(const uint8_t* data, size_t length);
    // Flushes to disk; a failure is final for this descriptor.
    void Sync();
    int64_t Size() const;
    void Close();

  private:
    UniqueFd fd_;
    std::string path_;
};

}  // namespace pelerin
