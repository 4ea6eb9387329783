// The data number of a transfer, the year directories, and missing directories.
#include "app/Numbering.h"
#include "app/Pelerin.h"
#include "platform/FileSystem.h"

namespace pelerin {

void TPelerin::MakeYearDirectory(const std::string& year_dir) {
    if (!DirectoryExists(year_dir) && !CreateDir(year_dir)) {
        front_end_.ShowMessage(BoxKind::Error, "Fejl ved nyt databibliotek",
                               "Der kan IKKE dannes nyt databibliotek\r\n\n" + year_dir);
    }
}

std::string TPelerin::NextDataNumber(std::string number, bool& overwrite_warning) {
    const Numbering numbering =
        NumberTransfer(Filing.DataDir, number, clock_.Now(),
                       [](const std::string& pattern) { return !FindFiles(pattern).empty(); });
    if (!numbering.new_year_dir.empty()) {
        MakeYearDirectory(numbering.new_year_dir);
    }
    Filing = numbering.place;
    overwrite_warning = numbering.overwrite_warning;
    return numbering.number;
}

bool TPelerin::CheckYear(std::string& number) {
    const DateTime today = clock_.Now();
    const YearCheck year = CheckYearOf(Filing.DataDir, number, today);
    Filing.RunTime = today;
    if (year.changed) {
        MakeYearDirectory(year.new_year_dir);
    }
    Filing.DataDir = year.data_dir;
    number = year.number;
    return year.changed;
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
