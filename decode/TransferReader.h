// The transfer file as the decoder sees it: bytes read strictly forward through a buffer,
// with the byte position the progress bar follows. Reads past the end only report the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ByteFile.h"

namespace pelerin {

class TransferReader {
  public:
    // Reads the open file from its current position on. Throws FileError on a read error.
    explicit TransferReader(ByteFile& file);
    // Reads bytes already in memory; they must outlive the reader.
    TransferReader(const uint8_t* data, size_t size);

    TransferReader(const TransferReader&) = delete;
    TransferReader& operator=(const TransferReader&) = delete;

    // False at the end of the input.
    bool ReadByte(uint8_t& byte) {
        if (next_ == end_ && !Fill(1)) {
            return false;
        }
        byte = *next_++;
        return true;
    }

    // The next `count` bytes in one piece, valid until the next read; nullptr when fewer are
    // left, and then what was left is consumed, as a short read of the file would.
    const uint8_t* Take(size_t count) {
        if (static_cast<size_t>(end_ - next_) < count && !Fill(count)) {
            next_ = end_;
            return nullptr;
        }
        const uint8_t* piece = next_;
        next_ += count;
        return piece;
    }

    // Bytes consumed since the start of the input.
    int64_t Position() const { return start_position_ + (next_ - begin_); }

  private:
    // Makes at least `count` unread bytes contiguous; false when the input ends first.
    bool Fill(size_t count);

    ByteFile* file_ = nullptr;
    std::vector<uint8_t> buffer_;
    const uint8_t* begin_ = nullptr;
    const uint8_t* next_ = nullptr;
    const uint8_t* end_ = nullptr;
    int64_t start_position_ = 0;  // position of begin_
    bool file_ended_ = false;
};

}  // namespace pelerin
