/*
 * Feeds arbitrary bytes to the pending-transfer loader and reports the first broken promise as
 * text, with an empty string for success. A record built from the bytes must first survive a save
 * and a load. The raw bytes are then loaded as a record themselves, and either the loader refuses
 * them or its values must agree with a separate scan of the lines and survive being saved again.
 * All files live in one scratch directory per input, and a standard exception that escapes these
 * steps is reported as a failure too.
 */
#include "fuzz/PendingTarget.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "app/PendingTransfer.h"
#include "fuzz/ScratchDir.h"
#include "platform/Errors.h"
#include "text/LineList.h"

namespace pelerin {

namespace {

namespace fs = std::filesystem;

// A record is a few short lines.
constexpr size_t kMaxInput = 1024;
// Matched as a substring of the loader's error text, so rewording that error makes each refusal
// count as a broken promise.
const char kRefusal[] = "cannot read the record of an acknowledged transfer";

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of the first line that begins with `key`, as the record's own lines give it.
std::optional<std::string> FirstValue(const std::string& bytes, const std::string& key) {
    LineList lines;
    lines.LoadFromText(bytes);
    for (const auto& line : lines.Lines()) {
        if (line.compare(0, key.size(), key) == 0) {
            return std::string(line.substr(key.size()));
        }
    }
    // Differs from an empty value: "number=" alone gives "", while a missing key compares unequal
    // to every string and so fails the check in CheckRecord.
    return std::nullopt;
}

bool Same(const PendingTransfer& a, const PendingTransfer& b) {
    const FilingPlace& p = a.Place;
    const FilingPlace& q = b.Place;
    return a.DataNumber == b.DataNumber && p.DataDir == q.DataDir &&
           p.PrevDataDir == q.PrevDataDir && p.NewYear == q.NewYear && p.OldYear == q.OldYear &&
           p.YearChanged == q.YearChanged && p.RunTime.Key() == q.RunTime.Key() &&
           a.Received.has_value() == b.Received.has_value() &&
           (!a.Received ||
            (a.Received->Size == b.Received->Size && a.Received->Digest == b.Received->Digest));
}

// A record as a run writes it, its values made from the bytes: the lines of the bytes as the
// directories (no directory a run has can hold a line break), the rest from their first bytes.
PendingTransfer MadeFrom(const std::string& bytes) {
    LineList lines;
    lines.LoadFromText(bytes);
    // Positions past the end read as 0, so short input still makes a whole record: no bytes at all
    // give the number "00000" and neither a run time nor a received file.
    const auto byte = [&bytes](size_t at) {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0U;
    };
    PendingTransfer made;
    for (size_t i = 0; i < 5; ++i) {
        made.DataNumber += static_cast<char>('0' + byte(i) % 10);
    }
    made.Place.DataDir = lines.Count() > 0 ? lines.Lines()[0] : "";
    made.Place.PrevDataDir = lines.Count() > 1 ? lines.Lines()[1] : "";
    made.Place.NewYear = static_cast<uint16_t>(byte(5) % 100);
    made.Place.OldYear = static_cast<uint16_t>(byte(6) % 100);
    made.Place.YearChanged = (byte(7) & 1) != 0;
    // Days stop at 28 so that the date exists in every month.
    if ((byte(7) & 2) != 0) {
        made.Place.RunTime = {
            1990 + static_cast<int>(byte(8) % 100), 1 + static_cast<int>(byte(9) % 12),
            1 + static_cast<int>(byte(10) % 28),    static_cast<int>(byte(11) % 24),
            static_cast<int>(byte(12) % 60),        static_cast<int>(byte(13) % 60)};
    }
    if ((byte(7) & 4) != 0) {
        // The shift is at most 47, so even 255 stays below 2^55 and the size is never negative;
        // bytes 3 and 50 give 3 << 2 = 12. The digest fills its highest and lowest bytes, so a
        // loss at either end shows.
        made.Received =
            PendingTransfer::ReceivedFile{static_cast<int64_t>(byte(14)) << byte(15) % 48,
                                          (static_cast<uint64_t>(byte(16)) << 56) | byte(17)};
    }
    return made;
}

// Read: refused with the record's own error, or values that say what the record's lines say
// and that, written as a run writes them, read back the same and write the same bytes again.
std::string CheckRecord(const std::string& bytes, const std::string& dir) {
    const std::string made_path = dir + "/made.pending";
    const PendingTransfer made = MadeFrom(bytes);
    SavePendingTransfer(made_path, made);
    std::optional<PendingTransfer> made_read;
    try {
        made_read = LoadPendingTransfer(made_path);
    } catch (const FileError& error) {
        return std::string("a record as a run writes it refused: ") + error.what();
    }
    if (!made_read || !Same(*made_read, made)) {
        return "a record as a run writes it reads back otherwise";
    }

    const std::string path = dir + "/sys.bib.pending";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the load.
    std::ofstream(path, std::ios::binary) << bytes;
    std::optional<PendingTransfer> read;
    try {
        read = LoadPendingTransfer(path);
    } catch (const FileError& error) {
        const std::string what = error.what();
        if (what.find(kRefusal) == std::string::npos || what.find(path) == std::string::npos) {
            return "a refusal that does not name the record: " + what;
        }
        if (ReadBytes(path) != bytes) {
            return "a refused record was changed";
        }
        return "";
    }
    // The file was just written, so even an empty one must be refused or give values.
    if (!read) {
        return "a record that is there was taken for none";
    }
    const std::string& number = read->DataNumber;
    if (number.size() != 5 || number.find_first_not_of("0123456789") != std::string::npos) {
        return "a data number that is not five digits: " + number;
    }
    if (FirstValue(bytes, "number=") != number ||
        FirstValue(bytes, "data-directory=") != read->Place.DataDir ||
        FirstValue(bytes, "previous-data-directory=") != read->Place.PrevDataDir) {
        return "a value that is not the record's";
    }
    if (read->Place.NewYear > 99 || read->Place.OldYear > 99) {
        return "a year of more than two digits";
    }

    const std::string again = dir + "/again.pending";
    SavePendingTransfer(again, *read);
    const std::string written = ReadBytes(again);
    const std::optional<PendingTransfer> reread = LoadPendingTransfer(again);
    if (!reread || !Same(*read, *reread)) {
        return "a record read, written and read again gives other values";
    }
    // Compared with the first save, not with the input, whose layout may differ from what a save
    // writes.
    SavePendingTransfer(again, *reread);
    if (ReadBytes(again) != written) {
        return "a record written twice from the same values differs";
    }
    return "";
}

}  // namespace

std::string CheckPendingRecord(const uint8_t* data, size_t size) {
    if (size > kMaxInput) {
        return "";
    }
    ScratchDir scratch("pending");
    // Counts as a failure, so the fuzzer aborts here instead of passing inputs it never checked.
    if (scratch.Path().empty()) {
        return "no scratch directory";
    }
    try {
        return CheckRecord(std::string(reinterpret_cast<const char*>(data), size), scratch.Path());
    } catch (const std::exception& e) {
        return std::string("an exception: ") + e.what();
    }
}

}  // namespace pelerin
