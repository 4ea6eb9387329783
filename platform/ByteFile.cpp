/*
 * Streams bytes to or from one file descriptor, gathering writes in memory. Write and WriteByte
 * only fill the buffer; Flush, called when it is full and by Sync, Close and the destructor, hands
 * it to the system and updates the count and digest. A failed flush discards its bytes, so after a
 * FileError the file must be taken as incomplete.
 */
#include "platform/ByteFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/Errors.h"
#include "platform/FaultPoint.h"
#include "platform/FileSystem.h"

namespace pelerin {

ByteFile::~ByteFile() {
    try {
        // An exception leaving a destructor would end the program, so the failure stops here; call
        // Close first to learn of it.
        Flush();
    } catch (const FileError&) {
    }
}

void ByteFile::OpenRead(const std::string& path) {
    Close();
    // Flush keeps the buffer when no descriptor is open, so bytes may still be left after Close.
    buffer_.clear();
    fd_ = OpenRegularFile(path, "cannot open");
    path_ = path;
}

void ByteFile::Create(const std::string& path) {
    Close();
    fd_.Reset(RetryOnEintr(
        [&] { return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
    if (!fd_.Valid()) {
        throw FileError(errno, "cannot create", path);
    }
    path_ = path;
    written_ = 0;
    digest_ = Digest();
}

size_t ByteFile::Read(uint8_t* buffer, size_t length) {
    size_t done = 0;
    // One read may return less than asked before the end of the file; only 0 means the end.
    while (done < length) {
        const ssize_t n =
            RetryOnEintr([&] { return ::read(fd_.Get(), buffer + done, length - done); });
        if (n < 0) {
            throw FileError(errno, "cannot read", path_);
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return done;
}

void ByteFile::Write(const uint8_t* data, size_t length) {
    buffer_.insert(buffer_.end(), data, data + length);
    if (buffer_.size() >= kBufferBytes) {
        Flush();
    }
}

void ByteFile::Flush() {
    if (buffer_.empty() || !fd_.Valid()) {
        return;
    }
    // A failed write is not tried again: what the system took of it is unknown.
    FaultPoint();
    std::vector<uint8_t> pending;
    // Emptied before the first write, so a later Close or the destructor finds nothing to send
    // again after a failure.
    pending.swap(buffer_);
    size_t done = 0;
    while (done < pending.size()) {
        const ssize_t n = RetryOnEintr(
            [&] { return ::write(fd_.Get(), pending.data() + done, pending.size() - done); });
        if (n < 0) {
            throw FileError(errno, "cannot write", path_);
        }
        done += static_cast<size_t>(n);
    }
    // Reached only when every byte was taken, so a partly written block is not counted.
    written_ += static_cast<int64_t>(pending.size());
    digest_.Add(std::string_view(reinterpret_cast<const char*>(pending.data()), pending.size()));
    pending.clear();
    // Hands the cleared block back to buffer_, so its memory is reused.
    if (buffer_.capacity() < pending.capacity()) {
        buffer_.swap(pending);
    }
}

void ByteFile::Sync() {
    // fsync covers only what the system already has, so the buffer must go first.
    Flush();
    FaultPoint();
    if (::fsync(fd_.Get()) != 0) {
        throw FileError(errno, "cannot write", path_);
    }
    // A file made by this run is found after a power cut only if its directory entry is on
    // disk too.
    FlushDirectory(DirectoryOf(path_));
}

int64_t ByteFile::Size() const {
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) {
        throw FileError(errno, "cannot read", path_);
    }
    return static_cast<int64_t>(st.st_size);
}

void ByteFile::Close() {
    try {
        Flush();
    } catch (const FileError&) {
        fd_.Reset();
        throw;
    }
    fd_.Reset();
}

}  // namespace pelerin
