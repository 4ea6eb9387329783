/*
 * Refuses the check: writes one message to `err`, touches neither path nor `out`, and returns
 * kSoftware.
 */
#include "archive/CheckMode.h"

#include "platform/ExitStatus.h"

namespace pelerin {

int RunCheckMode(const std::string& /*path*/, std::FILE* /*out*/, std::FILE* err) {
    std::fputs("pelerin: --check is not available in this build\n", err);
    return static_cast<int>(ExitStatus::kSoftware);
}

}  // namespace pelerin
