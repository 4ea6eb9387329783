#include "app/PendingTransfer.h"

#include <cerrno>

#include "archive/FilingJournal.h"
#include "archive/LineFields.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "text/IntText.h"
#include "text/TextList.h"

namespace pelerin {

namespace {

const char kRecorded[] = " recorded";

// One "key=value" line each, so an operator who finds the file can read it.
const char kNumber[] = "number=";
const char kDataDir[] = "data-directory=";
const char kPrevDataDir[] = "previous-data-directory=";
const char kNewYear[] = "new-year=";
const char kOldYear[] = "old-year=";
const char kYearChanged[] = "year-changed=";
// Written since the lines' years are taken from it; a record without it is filed by the clock.
const char kRunTime[] = "time=";

std::string ValueOf(const TextList& lines, const std::string& key, const std::string& path) {
    for (const std::string& line : lines.Lines()) {
        if (line.compare(0, key.size(), key) == 0) {
            return line.substr(key.size());
        }
    }
    throw FileError(EINVAL, "cannot read the record of an acknowledged transfer", path,
                    "no line " + key.substr(0, key.size() - 1));
}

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

bool SettleInterruptedFiling(const std::string& system_name) {
    const std::string journal = FilingJournalName(system_name);
    const std::optional<std::string> filing = InterruptedFiling(journal);
    if (!filing) {
        return false;
    }
    if (FilingCompleted(journal)) {
        DiscardFiling(journal);
        return false;
    }
    const std::string recorded = kRecorded;
    if (filing->size() > recorded.size() &&
        filing->compare(filing->size() - recorded.size(), recorded.size(), recorded) == 0) {
        const auto pending = LoadPendingTransfer(PendingRecordName(system_name));
        if (!pending ||
            pending->DataNumber != filing->substr(0, filing->size() - recorded.size())) {
            DiscardFiling(journal);
            return false;
        }
    }
    return RollBackFiling(journal);
}

void SavePendingTransfer(const std::string& path, const PendingTransfer& pending) {
    const FilingPlace& place = pending.Place;
    TextList lines{kNumber + pending.DataNumber,
                   kDataDir + place.DataDir,
                   kPrevDataDir + place.PrevDataDir,
                   kNewYear + std::to_string(place.NewYear),
                   kOldYear + std::to_string(place.OldYear),
                   kYearChanged + std::string(place.YearChanged ? "1" : "0")};
    if (place.RunTime.year != 0) {
        lines.Add(kRunTime + FormatDate(place.RunTime) + " " + FormatTime(place.RunTime));
    }
    lines.SaveToFile(path);
}

std::optional<PendingTransfer> LoadPendingTransfer(const std::string& path) {
    if (!FileExists(path) && !DirectoryExists(path)) {
        return std::nullopt;
    }
    TextList lines;
    lines.LoadFromFile(path);
    PendingTransfer pending;
    pending.DataNumber = ValueOf(lines, kNumber, path);
    int32_t number = 0;
    if (!TryStrToInt(pending.DataNumber, number) || pending.DataNumber.size() != 5) {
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
    for (const std::string& line : lines.Lines()) {
        if (line.compare(0, sizeof kRunTime - 1, kRunTime) == 0 &&
            !ReadRunTime(line.substr(sizeof kRunTime - 1), pending.Place.RunTime)) {
            throw FileError(EINVAL, "cannot read the record of an acknowledged transfer", path,
                            "a time dd-mm-yyyy hh:mm:ss expected on line time");
        }
    }
    return pending;
}

void ClearPendingTransfer(const std::string& path) {
    RemoveFileDurably(path);
}

}  // namespace pelerin
