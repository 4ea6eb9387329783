/*
 * Finds the year directories that lie beside a data directory, and rebuilds from the station files
 * in their rawdata folders the list of transfers to file again. The directories come sorted by
 * year, and the second step relies on that order: it keeps each transfer's directory as an index
 * and looks among the lower indexes for the previous year. Nothing is written here.
 */
#include "archive/KeptTransfers.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "archive/ArchiveNames.h"
#include "archive/SystemDirectories.h"
#include "platform/DirectoryListing.h"
#include "text/IntText.h"

namespace pelerin {

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;
// A run at the turn of the year whose time the files no longer tell took its transfer early on
// 1 January; any hour of that morning dates its lines alike.
constexpr int kNewYearRunHour = 12;

// One transfer while its station files are gathered. `dir` indexes the caller's directories, and
// `earliest_ns` starts at the maximum so that the first file's time replaces it.
struct Found {
    int number = 0;
    size_t dir = 0;
    int64_t earliest_ns = std::numeric_limits<int64_t>::max();
    KeptTransfer transfer;
};

}  // namespace

std::vector<YearDirectory> YearDirectoriesOf(std::string data_dir, int data_year) {
    if (data_dir.empty() || data_dir.back() != '/') {
        data_dir += '/';
    }
    const std::string trimmed = data_dir.substr(0, data_dir.size() - 1);
    const size_t slash = trimmed.find_last_of('/');
    const std::string parent = slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
    const std::string own = trimmed.substr(parent.size());
    const int own_year = YearOfDirectoryName(own);
    std::vector<YearDirectory> dirs{{data_dir, own_year != 0 ? own_year : data_year}};
    // A bare name such as "DATA2024" has no parent: "." is listed, yet the paths built below stay
    // without a "./" prefix.
    for (const std::string& name : ListSubdirectories(parent.empty() ? "." : parent)) {
        const int year = YearOfDirectoryName(name);
        if (year != 0 && name != own) {
            dirs.push_back({parent + name + "/", year});
        }
    }
    // Stable, so the data directory, pushed first, stays ahead of a sibling of the same year.
    std::stable_sort(dirs.begin(), dirs.end(), [](const YearDirectory& a, const YearDirectory& b) {
        return a.year < b.year;
    });
    return dirs;
}

std::vector<KeptTransfer> KeptTransfers(const std::vector<YearDirectory>& dirs) {
    std::vector<Found> found;
    for (size_t d = 0; d < dirs.size(); ++d) {
        // Begun afresh for each directory: the same number kept in two of them gives two
        // transfers. It holds indexes because `found` may reallocate as it grows.
        std::map<int, size_t> by_number;
        const std::string rawdata = dirs[d].path + "rawdata/";
        for (const ListedFile& file : ListRegularFiles(rawdata)) {
            std::string code;
            int number = 0;
            if (!ReadStationFileName(file.name, code, number)) {
                continue;
            }
            const auto [at, fresh] = by_number.emplace(number, found.size());
            if (fresh) {
                found.emplace_back();
                found.back().number = number;
                found.back().dir = d;
            }
            Found& transfer = found[at->second];
            transfer.transfer.stations.push_back({code, rawdata + file.name});
            transfer.earliest_ns = std::min(transfer.earliest_ns, file.stamp.mtime_ns);
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.number, a.dir) < std::tie(b.number, b.dir);
    });

    std::vector<KeptTransfer> transfers;
    transfers.reserve(found.size());
    for (Found& each : found) {
        KeptTransfer& transfer = each.transfer;
        std::sort(transfer.stations.begin(), transfer.stations.end(),
                  [](const StationFile& a, const StationFile& b) { return a.code < b.code; });
        const int year = CenturyYear(NumberYear(each.number));
        const bool first_of_year = NumberSequence(each.number) == 1;
        FilingPlace& place = transfer.place;
        // The integer lost its leading zeros: 5001 becomes "05001" again, year 05 and sequence
        // 001.
        transfer.number = ZeroPad(each.number, 5);
        place.DataDir = dirs[each.dir].path;
        place.PrevDataDir = place.DataDir;
        place.NewYear = static_cast<uint16_t>(NumberYear(each.number));
        place.OldYear = place.NewYear;
        const YearDirectory* previous = nullptr;
        for (size_t d = 0; d < each.dir; ++d) {
            // The last match wins, which is the latest earlier year; a directory of the same year
            // is passed over.
            if (dirs[d].year < dirs[each.dir].year) {
                previous = &dirs[d];
            }
        }
        if (first_of_year && previous != nullptr) {
            place.YearChanged = true;
            place.PrevDataDir = previous->path;
            place.OldYear = YearOfCentury(previous->year);
        }
        const DateTime written = LocalDateTime(each.earliest_ns / kNanosecondsPerSecond);
        // Files of 24001 last modified in 2025 fail this test and give noon of 1 January 2024;
        // those of 24057 leave the time unset.
        if (written.year == year) {
            place.RunTime = written;
        } else if (first_of_year) {
            place.RunTime = DateTime{year, 1, 1, kNewYearRunHour, 0, 0};
        }
        transfers.push_back(std::move(transfer));
    }
    return transfers;
}

}  // namespace pelerin
