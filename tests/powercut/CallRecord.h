// The record the preloaded shim keeps of a run's calls on files, and its reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelerin::powercut {

enum class CallKind : uint32_t {
    kOpen = 1,  // value: the flags; first: the path
    kWrite,     // value: the offset; second: the bytes
    kTruncate,  // value: the length
    kSync,      // fsync or fdatasync
    kClose,
    kRename,  // first: from; second: to
    kLink,    // first: from; second: to
    kUnlink,  // first: the path
    kMkdir,
    kRmdir,
    kOutside,  // a short write to a terminal or a pipe; second: the bytes
};

struct CallHeader {
    uint32_t kind;
    int32_t fd;
    int64_t value;
    uint32_t first_size;
    uint32_t second_size;
};

// Paths are relative to the recorded directory; "" is the directory itself.
struct Call {
    CallKind kind;
    int fd;
    int64_t value;
    std::string first;
    std::string second;
};

// The calls of a record; a torn last one is left out.
std::vector<Call> ReadCalls(const std::string& record_path);

}  // namespace pelerin::powercut
