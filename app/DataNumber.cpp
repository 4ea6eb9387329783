// The data number of a transfer, the year directories, and missing directories.
#include "app/Pelerin.h"
#include "archive/ArchiveNames.h"
#include "platform/FileSystem.h"
#include "text/IntText.h"

namespace pelerin {

namespace {

// The directory that holds `data_dir`: everything up to and including the separator before
// its last component; empty for a directory of the current one.
std::string ParentOfDataDir(const std::string& data_dir) {
    std::string trimmed = data_dir;
    if (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    const size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
}

}  // namespace

std::string TPelerin::NextDataNumber(std::string number, bool& overwrite_warning) {
    overwrite_warning = false;
    Filing.PrevDataDir = Filing.DataDir;
    Filing.OldYear = static_cast<uint16_t>(NumberYear(StrToInt(number)));
    Filing.YearChanged = CheckYear(number);
    const int32_t n = StrToInt(number);
    Filing.NewYear = static_cast<uint16_t>(NumberYear(n));

    int32_t sequence = NumberSequence(n) + 1;
    if (sequence > 999) {
        sequence = 1;
        overwrite_warning = true;
    }
    const std::string next = DataNumberText(NumberYear(n), sequence);
    if (!FindFiles(Filing.DataDir + "rawdata/" + StationFileName("???", next)).empty()) {
        overwrite_warning = true;
    }
    return next;
}

bool TPelerin::CheckYear(std::string& number) {
    const int32_t n = StrToInt(number);
    int32_t sequence = NumberSequence(n);
    const DateTime today = clock_.Now();
    // The one reading of the clock that the year directory, the number and the filing share.
    Filing.RunTime = today;
    const int32_t this_year = YearOfCentury(today.year);
    bool changed = false;
    if (NumberYear(n) != this_year) {
        // The last component, whatever its name and however deep, becomes DATA<year>.
        const std::string year_dir =
            ParentOfDataDir(Filing.DataDir) + YearDirectoryName(today.year);
        if (!DirectoryExists(year_dir) && !CreateDir(year_dir)) {
            front_end_.ShowMessage(BoxKind::Error, "Fejl ved nyt databibliotek",
                                   "Der kan IKKE dannes nyt databibliotek\r\n\n" + year_dir);
        }
        Filing.DataDir = year_dir + "/";
        changed = true;
        sequence = 0;
    }
    number = DataNumberText(this_year, sequence);
    return changed;
}

void TPelerin::EnsureDirectory(const std::string& path) {
    if (DirectoryExists(path)) {
        return;
    }
    ForceDirectories(path);
    front_end_.AddLogLine(FormatTime(clock_.Now()) + " Nyt bibliotek : " + path);
}

void TPelerin::EnsureDataDirectories() {
    EnsureDirectory(Filing.DataDir);
    EnsureDirectory(Filing.DataDir + "pakdata/");
    EnsureDirectory(Filing.DataDir + "rawdata/");
    // The old year keeps its months and sets its archive aside in its rawdata/: a system file
    // written by hand late in December may name a directory no run has made.
    if (Filing.YearChanged) {
        EnsureDirectory(Filing.PrevDataDir);
        EnsureDirectory(Filing.PrevDataDir + "rawdata/");
    }
}

}  // namespace pelerin
