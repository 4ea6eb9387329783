/*
 * Decodes a transfer file record by record and writes each line to `out` as it comes, so lines
 * decoded before a read error have already been handed to `out`. Messages go to `err`.
 */
#include "app/DecodeMode.h"

#include "decode/DecodeRecord.h"
#include "decode/TransferReader.h"
#include "platform/ByteFile.h"
#include "platform/Errors.h"
#include "platform/ExitStatus.h"

namespace pelerin {

int RunDecodeMode(const std::string& path, std::FILE* out, std::FILE* err, IClock& clock) {
    try {
        ByteFile file;
        file.OpenRead(path);
        TransferReader reader(file);
        const int current_year = clock.Now().year;
        std::string line;
        bool date_valid = false;
        for (;;) {
            DecodeRecord(reader, current_year, line, date_valid);
            // An empty line from DecodeRecord ends the loop, so the test has to come before the LF
            // is added.
            if (line.empty()) {
                break;
            }
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), out);
        }
    } catch (const FileError& error) {
        std::fprintf(err, "pelerin: %s\n", error.what());
        return static_cast<int>(ExitStatus::kIoError);
    }
    // The results of fwrite are not looked at in the loop; ferror catches those failures, and the
    // flush brings out errors still hidden in the buffer.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fputs("pelerin: cannot write the decoded lines\n", err);
        return static_cast<int>(ExitStatus::kIoError);
    }
    return static_cast<int>(ExitStatus::kCompleted);
}

}  // namespace pelerin
