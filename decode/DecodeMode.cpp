/*
 * Refuses the decode mode: it writes a message to `err` and returns kSoftware, leaving `out`
 * untouched.
 */
#include "decode/DecodeMode.h"

#include "platform/ExitStatus.h"

namespace pelerin {

int RunDecodeMode(const std::string& /*path*/, std::FILE* /*out*/, std::FILE* err) {
    std::fputs("pelerin: --decode is not available in this build\n", err);
    return static_cast<int>(ExitStatus::kSoftware);
}

}  // namespace pelerin
