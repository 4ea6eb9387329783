#include "store/ArchiveFiles.h"

#include <map>
#include <utility>

#include "archive/LineFields.h"

namespace pelerin {

namespace {

// "K01" "26" "000" ".dat", or "K01" "26" "03m" ".dat".
constexpr size_t kNameLength = 12;
constexpr int kCentury = 2000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool EarlyMonth(const std::string& month) {
    return month.size() == 2 && month >= "01" && month <= "11";
}

}  // namespace

bool ReadArchiveFileName(const std::string& name, ArchiveFile& file) {
    if (name.size() != kNameLength || name.compare(8, 4, ".dat") != 0 || !IsDigit(name[3]) ||
        !IsDigit(name[4])) {
        return false;
    }
    const std::string tail = name.substr(5, 3);
    if (tail != "000" && tail[2] != 'm') {
        return false;
    }
    file.name = name;
    file.station = name.substr(0, 3);
    file.year = kCentury + (name[3] - '0') * 10 + (name[4] - '0');
    file.month = tail == "000" ? "" : tail.substr(0, 2);
    return true;
}

std::vector<ArchiveFile> ArchiveFilesIn(const std::vector<ListedFile>& listed,
                                        const SetAsideArchive& set_aside) {
    std::vector<ArchiveFile> files;
    // The oldest month file of January to November, per station and year.
    std::map<std::pair<std::string, int>, int64_t> oldest_early;
    for (const ListedFile& entry : listed) {
        ArchiveFile file;
        if (!ReadArchiveFileName(entry.name, file)) {
            continue;
        }
        file.stamp = entry.stamp;
        if (EarlyMonth(file.month)) {
            const auto key = std::make_pair(file.station, file.year);
            const auto found = oldest_early.find(key);
            if (found == oldest_early.end() || entry.stamp.mtime_ns < found->second) {
                oldest_early[key] = entry.stamp.mtime_ns;
            }
        }
        files.push_back(std::move(file));
    }
    for (ArchiveFile& file : files) {
        const auto found = oldest_early.find({file.station, file.year});
        // Written in the same run counts as after: the run moves the months out first.
        const bool first_of_its_year =
            found == oldest_early.end() || found->second > file.stamp.mtime_ns;
        file.december_before = (file.month.empty() || file.month == "12") && first_of_its_year &&
                               set_aside(file.station, file.year - 1);
    }
    return files;
}

int YearOfLine(const ArchiveFile& file, std::string_view line) {
    return file.december_before && MonthText(line) == "12" ? file.year - 1 : file.year;
}

}  // namespace pelerin
