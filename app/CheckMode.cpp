/*
 * Loads a station file into memory, lets the sequence check collect its remarks, and writes these
 * to `out`. Errors and the closing counts go to `err`, so `out` carries nothing but remarks.
 */
#include "app/CheckMode.h"

#include <cerrno>
#include <cstring>

#include "archive/MonthData.h"
#include "platform/Errors.h"
#include "platform/ExitStatus.h"
#include "text/LineList.h"

namespace pelerin {

int RunCheckMode(const std::string& path, std::FILE* out, std::FILE* err, IClock& clock) {
    LineList lines;
    try {
        lines.LoadFromFile(path);
    } catch (const FileError& error) {
        std::fprintf(err, "pelerin: %s\n", error.what());
        return static_cast<int>(ExitStatus::kIoError);
    }
    LineList remarks;
    // Counted before the check, which works on `lines` itself; the summary sets this figure
    // against the count left afterwards.
    const size_t read = lines.Count();
    if (!lines.Empty()) {
        TMonthData(clock).CheckSequence(lines, remarks);
    }
    // Cleared so that a failed write below is not reported with a stale code; if none is set, EIO
    // stands in.
    errno = 0;
    for (const std::string_view remark : remarks.Lines()) {
        std::fwrite(remark.data(), 1, remark.size(), out);
        std::fputc('\n', out);
    }
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        const int code = errno != 0 ? errno : EIO;
        std::fprintf(err, "pelerin: I/O error %d: cannot write the remarks: %s\n", code,
                     std::strerror(code));
        return static_cast<int>(ExitStatus::kIoError);
    }
    std::fprintf(err, "pelerin: %zu lines read, %zu kept, %zu remarks\n", read, lines.Count(),
                 remarks.Count());
    return static_cast<int>(ExitStatus::kCompleted);
}

}  // namespace pelerin
