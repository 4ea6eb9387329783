#include "decode/TransferReader.h"

#include <cstring>

namespace pelerin {

namespace {

// Large enough that the file is read in few system calls, small enough to stay in cache.
constexpr size_t kBufferBytes = 64 * 1024;

}  // namespace

TransferReader::TransferReader(ByteFile& file) : file_(&file), buffer_(kBufferBytes) {
    begin_ = next_ = end_ = buffer_.data();
}

TransferReader::TransferReader(const uint8_t* data, size_t size)
    : begin_(data), next_(data), end_(data + size), file_ended_(true) {}

bool TransferReader::Fill(size_t count) {
    if (file_ended_ || count > buffer_.size()) {
        return static_cast<size_t>(end_ - next_) >= count;
    }
    // Keep the unread tail and read behind it, so a record never straddles two buffers.
    const size_t unread = static_cast<size_t>(end_ - next_);
    start_position_ += next_ - begin_;
    uint8_t* data = buffer_.data();
    if (unread > 0) {
        std::memmove(data, next_, unread);
    }
    const size_t got = file_->Read(data + unread, buffer_.size() - unread);
    if (unread + got < buffer_.size()) {
        file_ended_ = true;
    }
    begin_ = next_ = data;
    end_ = data + unread + got;
    return unread + got >= count;
}

}  // namespace pelerin
