// The program as it runs, except that PELERIN_CRASH_AT=k kills it at its k-th step of
// writing a file, the way a power cut or an out-of-memory kill would. With
// PELERIN_CRASH_FROM_MARK set, steps are counted from the acknowledgment of a transfer on.
#include <signal.h>

#include <cstdlib>

#include "platform/FaultPoint.h"

namespace pelerin {

namespace {

bool g_counting = std::getenv("PELERIN_CRASH_FROM_MARK") == nullptr;

}  // namespace

void FaultPoint() {
    static long remaining = [] {
        const char* at = std::getenv("PELERIN_CRASH_AT");
        return at != nullptr ? std::atol(at) : 0L;
    }();
    if (g_counting && remaining > 0 && --remaining == 0) {
        ::raise(SIGKILL);
    }
}

void MarkFaultStage() {
    g_counting = true;
}

}  // namespace pelerin
