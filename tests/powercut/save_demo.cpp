// Saves "new" over the file "saved" in the current directory and then tells a make-believe
// logger "O", in one of three ways, so the power-cut checker can be shown to tell a save that
// survives a cut from one that does not:
//   powercut-save program             the program's own atomic save
//   powercut-save no-file-flush       the new bytes are never flushed
//   powercut-save no-directory-flush  the rename is never flushed
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/FileSystem.h"

namespace {

bool WriteFile(const char* path, const std::string& bytes, bool flush) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const bool flushed = !flush || ::fsync(fd) == 0;
    return ::close(fd) == 0 && written && flushed;
}

bool FlushDirectory() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    return fd >= 0 && ::close(fd) == 0 && flushed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string how = argc == 2 ? argv[1] : "";
    const std::string bytes = "new\r\n";
    bool saved = false;
    if (how == "program") {
        pelerin::SaveFileAtomically("saved", bytes);
        saved = true;
    } else if (how == "no-file-flush") {
        saved = WriteFile(".saved.tmp", bytes, false) && ::rename(".saved.tmp", "saved") == 0 &&
                FlushDirectory();
    } else if (how == "no-directory-flush") {
        saved = WriteFile(".saved.tmp", bytes, true) && ::rename(".saved.tmp", "saved") == 0;
    } else {
        std::fprintf(stderr, "usage: powercut-save program|no-file-flush|no-directory-flush\n");
        return 64;
    }
    if (!saved) {
        std::perror("powercut-save");
        return 73;
    }
    const int logger = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const bool told = logger >= 0 && ::write(logger, "O", 1) == 1;
    return told && ::close(logger) == 0 ? 0 : 74;
}
