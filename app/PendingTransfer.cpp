/*
 * Keeps a text record of an acknowledged transfer until it is filed, and decides what becomes of a
 * filing journal that a run left behind. Saving and loading share the key constants, and lines are
 * found by key, not by position. The settling of an interrupted filing compares the journal's name
 * with the record: the filing is put back only where the transfer can still be filed again. That
 * rests on the order in ProcessData, which saves the system file, then clears the record, then
 * commits the journal. Before a recorded transfer is filed, its file can be checked against the
 * size and digest in the record.
 */
#include "app/PendingTransfer.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/FilingJournal.h"
#include "archive/LineFields.h"
#include "platform/ByteFile.h"
#include "platform/Digest.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "platform/RunLock.h"
#include "text/IntText.h"
#include "text/TextList.h"

namespace pelerin {

namespace {

// Ends the journal's name when the transfer has a record. FilingName appends it and
// SettleInterruptedFiling looks for it, blank included; with another text here, journals already
// on disk would count as unrecorded and be put back.
const char kRecorded[] = " recorded";

// One "key=value" line each, so an operator who finds the file can read it.
const char kNumber[] = "number=";
// Keys are compared at the start of a line only, so this one does not match inside
// "previous-data-directory=".
const char kDataDir[] = "data-directory=";
const char kPrevDataDir[] = "previous-data-directory=";
const char kNewYear[] = "new-year=";
const char kOldYear[] = "old-year=";
const char kYearChanged[] = "year-changed=";
// Written since the lines' years are taken from it; a record without it is filed by the clock.
const char kRunTime[] = "time=";
// Written since a catch-up checks the transfer file by them; a record without them files
// whatever file bears the number.
const char kTransferSize[] = "transfer-size=";
const char kTransferDigest[] = "transfer-digest=";

// The value of an optional line, or nothing when the record has no such line.
std::optional<std::string> OptionalValue(const TextList& lines, const char* key) {
    const std::string prefix = key;
    for (const std::string& line : lines.Lines()) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line.substr(prefix.size());
        }
    }
    return std::nullopt;
}

// Sixteen digits with leading zeros, and one char for the closing null: 0xab gives
// "00000000000000ab".
std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::string Described(const PendingTransfer::ReceivedFile& file) {
    return std::to_string(file.Size) + " bytes with digest " + Hex(file.Digest);
}

// The first line that begins with the key wins, and a missing one throws. The key is passed with
// its "=", which the message cuts off: "number=" is reported as "no line number". An empty value
// is returned as it is; the callers check what they need.
std::string ValueOf(const TextList& lines, const std::string& key, const std::string& path) {
    for (const std::string& line : lines.Lines()) {
        if (line.compare(0, key.size(), key) == 0) {
            return line.substr(key.size());
        }
    }
    throw FileError(EINVAL, "cannot read the record of an acknowledged transfer", path,
                    "no line " + key.substr(0, key.size() - 1));
}

// Saving writes the year without padding, so 2005 kept as 5 comes back from "new-year=5". The
// range check comes before the cast, which would otherwise turn -1 into 65535.
uint16_t YearOf(const TextList& lines, const std::string& key, const std::string& path) {
    int32_t year = 0;
    if (!TryStrToInt(ValueOf(lines, key, path), year) || year < 0 || year > 99) {
        throw FileError(EINVAL, "cannot read the record of an acknowledged transfer", path,
                        "a two-digit year expected on line " + key.substr(0, key.size() - 1));
    }
    return static_cast<uint16_t>(year);
}

// "dd-mm-yyyy hh:mm:ss", year and all.
bool ReadRunTime(const std::string& text, DateTime& time) {
    // In "31-12-2024 23:59:59" the second hyphen is at index 5 and the whole is 19 characters;
    // both are checked before ReadDateTime sees the text, so a shorter or longer one is refused.
    return text.size() == 19 && text[5] == '-' && ReadDateTime(text, 0, time);
}

}  // namespace

std::string PendingRecordName(const std::string& system_name) {
    return system_name + ".bib.pending";
}

std::string FilingJournalName(const std::string& system_name) {
    return system_name + ".bib.filing";
}

std::string FilingName(const std::string& number, bool recorded) {
    return number + (recorded ? kRecorded : "");
}

bool SettleInterruptedFiling(const std::string& system_name, const std::string& data_dir,
                             const std::function<void(const std::string&)>& waiting) {
    const std::string journal = FilingJournalName(system_name);
    const std::optional<std::string> filing = InterruptedFiling(journal);
    // No journal, nothing to settle: the record is not even read, and no directory is locked.
    if (!filing) {
        return false;
    }
    // A recorded transfer files where its record says, which at the turn of the year may be a
    // directory the system file no longer names.
    const auto pending = LoadPendingTransfer(PendingRecordName(system_name));
    // A directory may be named twice here, as when both places in the record are the one in the
    // system file.
    std::vector<std::string> named{data_dir};
    if (pending) {
        named.push_back(pending->Place.DataDir);
        named.push_back(pending->Place.PrevDataDir);
    }
    const SystemDirectories dirs(named);
    DirectoryLocks locks;
    // Locked before the journal is judged or acted on, since another system may be filing into the
    // same directories. The locks are local, so they last until this function returns, whichever
    // way it does.
    locks.Acquire(JournalDirectories(journal, dirs), waiting);
    // The filing reached its end: its files stay as they are and only the journal goes. False
    // tells the caller that nothing was put back.
    if (FilingCompleted(journal)) {
        DiscardFiling(journal, dirs);
        return false;
    }
    const std::string recorded = kRecorded;
    // The size test keeps the subtraction from wrapping and asks for at least one character before
    // the suffix. "01234 recorded" has 14 characters and the suffix 9, so the comparison starts at
    // 5 and "01234" is left as the number.
    if (filing->size() > recorded.size() &&
        filing->compare(filing->size() - recorded.size(), recorded.size(), recorded) == 0) {
        // ProcessData clears the record only after the system file is saved. A recorded filing
        // whose record is gone, or names another number, was therefore complete but for its
        // commit; putting it back would lose a transfer that no record would file again.
        if (!pending ||
            pending->DataNumber != filing->substr(0, filing->size() - recorded.size())) {
            DiscardFiling(journal, dirs);
            return false;
        }
    }
    // Reached by a filing without the suffix, whose transfer was not acknowledged, and by one
    // whose record still stands. Either can be filed again from the start.
    return RollBackFiling(journal, dirs);
}

void SavePendingTransfer(const std::string& path, const PendingTransfer& pending) {
    const FilingPlace& place = pending.Place;
    TextList lines{kNumber + pending.DataNumber,
                   kDataDir + place.DataDir,
                   kPrevDataDir + place.PrevDataDir,
                   kNewYear + std::to_string(place.NewYear),
                   kOldYear + std::to_string(place.OldYear),
                   kYearChanged + std::string(place.YearChanged ? "1" : "0")};
    // Year 0 stands for no run time; the line is then left out, and loading takes its absence
    // without complaint.
    if (place.RunTime.year != 0) {
        lines.Add(kRunTime + FormatDate(place.RunTime) + " " + FormatTime(place.RunTime));
    }
    // Size and digest are written together or not at all, and loading refuses one without the
    // other.
    if (pending.Received) {
        lines.Add(kTransferSize + std::to_string(pending.Received->Size));
        lines.Add(kTransferDigest + Hex(pending.Received->Digest));
    }
    lines.SaveToFile(path);
}

std::optional<PendingTransfer> LoadPendingTransfer(const std::string& path) {
    // Only a name that nothing bears means no record: a record that is there and cannot be
    // read must never let the run go on as if the logger still held the transfer.
    if (!EntryExists(path, "cannot read the record of an acknowledged transfer")) {
        return std::nullopt;
    }
    TextList lines;
    lines.LoadFromFile(path);
    PendingTransfer pending;
    // This line and those for the directories, the years and year-changed are required: the first
    // one missing ends the load with an error that names it.
    pending.DataNumber = ValueOf(lines, kNumber, path);
    // Digits only: a sign or a blank would pass for a number and name another transfer file.
    if (pending.DataNumber.size() != 5 ||
        pending.DataNumber.find_first_not_of("0123456789") != std::string::npos) {
        throw FileError(EINVAL, "cannot read the record of an acknowledged transfer", path,
                        "a five-digit data number expected");
    }
    pending.Place.DataDir = ValueOf(lines, kDataDir, path);
    pending.Place.PrevDataDir = ValueOf(lines, kPrevDataDir, path);
    pending.Place.NewYear = YearOf(lines, kNewYear, path);
    pending.Place.OldYear = YearOf(lines, kOldYear, path);
    const std::string changed = ValueOf(lines, kYearChanged, path);
    if (changed != "0" && changed != "1") {
        throw FileError(EINVAL, "cannot read the record of an acknowledged transfer", path,
                        "year-changed must be 0 or 1");
    }
    pending.Place.YearChanged = changed == "1";
    // The time may be missing, but a line that has the key must hold a full time. sizeof counts
    // the closing null, hence the 1 taken off to get the key's length.
    for (const std::string& line : lines.Lines()) {
        if (line.compare(0, sizeof kRunTime - 1, kRunTime) == 0 &&
            !ReadRunTime(line.substr(sizeof kRunTime - 1), pending.Place.RunTime)) {
            throw FileError(EINVAL, "cannot read the record of an acknowledged transfer", path,
                            "a time dd-mm-yyyy hh:mm:ss expected on line time");
        }
    }
    const auto size = OptionalValue(lines, kTransferSize);
    const auto digest = OptionalValue(lines, kTransferDigest);
    // One of the two is enough to demand both; a record cut down to its size alone must not pass
    // for one that never had them.
    if (size || digest) {
        PendingTransfer::ReceivedFile received;
        // Takes the text only when the whole of it is a number that fits: "12x" stops short of the
        // end, and a value too large for its type gives an error. A missing or empty text fails as
        // well.
        const auto read = [&](const std::optional<std::string>& text, auto& value, int base) {
            if (!text || text->empty()) {
                return false;
            }
            const char* end = text->data() + text->size();
            const auto [at, error] = std::from_chars(text->data(), end, value, base);
            return error == std::errc() && at == end;
        };
        // from_chars accepts a minus sign for the signed size, so a negative one is turned away
        // here.
        if (!read(size, received.Size, 10) || received.Size < 0 ||
            !read(digest, received.Digest, 16)) {
            throw FileError(EINVAL, "cannot read the record of an acknowledged transfer", path,
                            "a size and a sixteen-digit hexadecimal digest expected on lines "
                            "transfer-size and transfer-digest");
        }
        pending.Received = received;
    }
    return pending;
}

void CheckRecordedTransferFile(const PendingTransfer& pending, const std::string& record_path,
                               const std::string& transfer_file) {
    if (!pending.Received) {
        return;
    }
    // Read in pieces: a transfer file may be far larger than the memory a run needs.
    ByteFile file;
    file.OpenRead(transfer_file);
    std::vector<uint8_t> piece(64 * 1024);
    Digest digest;
    int64_t size = 0;
    // Only the `got` bytes just read are added, as the last piece may be shorter than the buffer.
    // An empty file skips the loop and is compared with size 0.
    for (size_t got = file.Read(piece.data(), piece.size()); got > 0;
         got = file.Read(piece.data(), piece.size())) {
        digest.Add(std::string_view(reinterpret_cast<const char*>(piece.data()), got));
        size += static_cast<int64_t>(got);
    }
    const PendingTransfer::ReceivedFile found{size, digest.Value()};
    if (found.Size != pending.Received->Size || found.Digest != pending.Received->Digest) {
        throw FileError(
            EINVAL, "cannot file the transfer recorded in " + record_path, transfer_file,
            "it is not the file that was received: " + Described(*pending.Received) +
                " expected, " + Described(found) + " found; nothing is filed and the record stays");
    }
}

void ClearPendingTransfer(const std::string& path) {
    RemoveFileDurably(path);
}

}  // namespace pelerin
