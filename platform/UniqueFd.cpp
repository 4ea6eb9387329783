/*
 * Closes the descriptor held so far before taking over the next.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

namespace pelerin {

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

}  // namespace pelerin
