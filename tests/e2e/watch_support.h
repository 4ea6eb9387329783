// Transfers for the watch's tests: stations that report, and stations that fell silent.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace pelerin {

// Ten-minute lines of `code` on 14-03 from `from` to `to` (hours), value rising or resting.
inline std::vector<Rec> TenMinuteLines(const std::string& code, int from, int to, bool resting) {
    std::vector<Rec> lines;
    int sequence = 1;
    for (int minute = from * 60; minute <= to * 60; minute += 10, ++sequence) {
        char number[16];
        char time[16];
        std::snprintf(number, sizeof number, "%04d", sequence);
        std::snprintf(time, sizeof time, "%02d:%02d", minute / 60, minute % 60);
        lines.push_back(R(code, number, "14-03", time, resting ? 50 : sequence));
    }
    return lines;
}

}  // namespace pelerin
