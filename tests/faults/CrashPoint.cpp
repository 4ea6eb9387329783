// The program as it runs, except that PELERIN_CRASH_AT=k kills it at its k-th step of
// writing a file, the way a power cut or an out-of-memory kill would.
#include <signal.h>

#include <cstdlib>

#include "platform/FaultPoint.h"

namespace pelerin {

void FaultPoint() {
    static long remaining = [] {
        const char* at = std::getenv("PELERIN_CRASH_AT");
        return at != nullptr ? std::atol(at) : 0L;
    }();
    if (remaining > 0 && --remaining == 0) {
        ::raise(SIGKILL);
    }
}

}  // namespace pelerin
