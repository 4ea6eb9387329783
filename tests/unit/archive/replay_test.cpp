/*
 * Checks that the archives can be built again in memory from the transfers kept in the rawdata/
 * directories. YearDirectoriesOf finds the year directories, KeptTransfers works out number, place
 * and run time of each transfer from file names and modification times, and ReplayTransfers files
 * them into a ReplayDisk. The first test files the same transfers on disk with FileStation and
 * demands equal results, also when only the later years are replayed. The second checks how a
 * single transfer is placed.
 */
#include "archive/Replay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "archive/ArchiveChanges.h"
#include "archive/MonthData.h"
#include "support/FileTimes.h"
#include "support/Lines.h"
#include "support/TempDir.h"
#include "support/TestClock.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

// A line of station `code` without seconds, as most stations send.
std::string L(const char* code, int sequence, const char* day_month, const char* time = "12:00") {
    // The code has to be three characters long: the test below takes the first three of each line
    // to sort lines by station.
    char line[64];
    std::snprintf(line, sizeof line, "%s %04d %s %s 0012.3 ", code, sequence, day_month, time);
    return line;
}

// One transfer as the run that took it filed it: in `dir`, after a turn of the year from
// `previous` when that is given.
struct Taken {
    // Directories are given relative to the test's own and end in a slash. The thousands of the
    // number are the year, so 26001 belongs to 2026. A null previous means no turn of the year.
    const char* dir;
    int number;
    DateTime run;
    const char* previous;
    std::vector<std::string> lines;
};

// The files a filing leaves in the year directories below `root`, by path, with their bytes.
std::map<std::string, std::string> FiledOnDisk(const std::string& root) {
    // Keyed by full path, as the files of the ReplayDisk are, so that the two maps can be compared
    // directly.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        const bool in_rawdata = entry.path().parent_path().filename() == "rawdata";
        if (entry.is_regular_file() &&
            (in_rawdata ? IsSetAsideName(name) : IsFilingFileName(name))) {
            // Read through a LineList, so that both sides of the comparison are texts made the
            // same way.
            LineList lines;
            lines.LoadFromFile(entry.path().string());
            files[entry.path().string()] = lines.Text();
        }
    }
    return files;
}

std::map<std::string, std::string> FiledInMemory(const ReplayDisk& disk) {
    std::map<std::string, std::string> files;
    for (const std::string& path : disk.Paths()) {
        files[path] = disk.Text(path);
    }
    return files;
}

// The transfers stand in the order they were taken, and each is filed on top of what those before
// it left.
struct ReplayCase {
    const char* legend;
    std::vector<Taken> transfers;
};

// The places of the filings below, and what the runs took.
const DateTime kSpring{2026, 3, 2, 8, 0, 0};

TEST(Replay, FilingInMemoryEqualsFilingTransferByTransferOnDisk) {
    // In the row on the turn of the year each station takes another way. A01 brings only December
    // lines, so its old archive goes on. B01 crosses midnight within the transfer. C01 has no
    // archive yet and starts in January. D01 has a December archive but sends only January lines.
    // E01 passes from November to December. The last row has no DATA2025, so the turn to 2026 goes
    // back to DATA2024.
    const ReplayCase cases[] = {
        {"one year: months moving out, a transfer sent again, a late line",
         {{"DATA2026/",
           26001,
           {2026, 1, 31, 23, 0, 0},
           nullptr,
           {L("K01", 1, "30-01"), L("K01", 2, "31-01"), L("K02", 1, "31-01")}},
          {"DATA2026/",
           26002,
           {2026, 2, 2, 8, 0, 0},
           nullptr,
           {L("K01", 3, "01-02"), L("K01", 4, "02-02"), L("K02", 2, "01-02")}},
          {"DATA2026/",
           26003,
           kSpring,
           nullptr,
           {L("K01", 3, "01-02"), L("K01", 4, "02-02"), L("K01", 5, "01-03"), L("K01", 6, "02-03"),
            L("K02", 2, "01-02"), L("K02", 3, "28-02", "23:00"), L("K02", 4, "01-03")}},
          {"DATA2026/",
           26004,
           {2026, 3, 3, 8, 0, 0},
           nullptr,
           {L("K02", 5, "28-02", "23:50"), L("K02", 6, "03-03")}}}},
        {"the turn of the year, a station of every kind, then January moving out",
         {{"DATA2026/",
           26350,
           {2026, 12, 20, 12, 0, 0},
           nullptr,
           {L("A01", 1, "19-12"), L("A01", 2, "20-12"), L("B01", 1, "19-12"), L("B01", 2, "20-12"),
            L("D01", 1, "19-12"), L("D01", 2, "20-12"), L("E01", 1, "29-11"),
            L("E01", 2, "30-11")}},
          {"DATA2027/",
           27001,
           {2027, 1, 1, 6, 0, 0},
           "DATA2026/",
           {L("A01", 3, "21-12"), L("A01", 4, "31-12"), L("B01", 3, "31-12", "23:50"),
            L("B01", 4, "01-01", "00:00"), L("B01", 5, "01-01", "00:10"),
            L("C01", 1, "01-01", "01:00"), L("C01", 2, "01-01", "02:00"),
            L("D01", 3, "01-01", "03:00"), L("D01", 4, "01-01", "04:00"), L("E01", 3, "01-12"),
            L("E01", 4, "15-12")}},
          {"DATA2027/",
           27002,
           {2027, 2, 1, 6, 0, 0},
           nullptr,
           {L("A01", 5, "31-01"), L("A01", 6, "01-02"), L("B01", 6, "31-01"), L("B01", 7, "01-02"),
            L("C01", 3, "31-01"), L("C01", 4, "01-02"), L("D01", 5, "01-02"), L("E01", 5, "01-01"),
            L("E01", 6, "01-02")}}}},
        {"a logger clock ahead in December, then the turn of the year",
         {{"DATA2026/",
           26360,
           {2026, 12, 28, 20, 0, 0},
           nullptr,
           {L("K01", 1, "27-12"), L("K01", 2, "28-12"), L("K01", 3, "01-01")}},
          {"DATA2027/",
           27001,
           {2027, 1, 2, 8, 0, 0},
           "DATA2026/",
           {L("K01", 3, "01-01"), L("K01", 4, "02-01")}}}},
        {"three years and a year without a directory between them",
         {{"DATA2024/",
           24300,
           {2024, 12, 1, 8, 0, 0},
           nullptr,
           {L("K01", 1, "30-11"), L("K01", 2, "01-12")}},
          {"DATA2026/",
           26001,
           {2026, 1, 3, 8, 0, 0},
           "DATA2024/",
           {L("K01", 3, "31-12"), L("K01", 4, "02-01")}},
          {"DATA2027/",
           27001,
           {2027, 1, 1, 9, 0, 0},
           "DATA2026/",
           {L("K01", 5, "31-12"), L("K01", 6, "01-01")}}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        // The clock stands still for all transfers; each run's own time is in its place.
        TestClock clock{kSpring};
        TMonthData month_data(clock);
        // Keeps the places used for the real filing, to hold against those KeptTransfers works
        // out.
        std::vector<FilingPlace> places;
        for (const Taken& taken : row.transfers) {
            FilingPlace place;
            place.DataDir = dir / taken.dir;
            place.PrevDataDir = taken.previous != nullptr ? dir / taken.previous : place.DataDir;
            place.NewYear = static_cast<uint16_t>(taken.number / 1000);
            // Skipping six characters of "DATA2024/" leaves "24/", and stoi stops at the slash,
            // giving 24. Directory names of another shape would break this.
            place.OldYear = taken.previous != nullptr
                                ? static_cast<uint16_t>(std::stoi(taken.previous + 6))
                                : place.NewYear;
            place.YearChanged = taken.previous != nullptr;
            place.RunTime = taken.run;
            places.push_back(place);
            // Needed for the kept transfers now, and for the old archive when a later turn of the
            // year sets it aside.
            std::filesystem::create_directories(place.DataDir + "rawdata");
            // As the processing pass files a transfer: each station's lines kept in rawdata/,
            // then filed, station after station.
            std::map<std::string, std::vector<std::string>> stations;
            // The map orders the stations by code but leaves the lines of each in the order they
            // came, which filing depends on.
            for (const std::string& line : taken.lines) {
                stations[line.substr(0, 3)].push_back(line);
            }
            for (const auto& [code, lines] : stations) {
                // K01 in transfer 26001 becomes "K0126001.dat". KeptTransfers has only this name
                // to learn station, year and number from.
                const std::string kept =
                    place.DataDir + "rawdata/" + code + std::to_string(taken.number) + ".dat";
                LineList list = LinesOf(lines);
                // Saved before FileStation is given the list, so the kept file holds the lines as
                // they were taken.
                list.SaveToFile(kept);
                // The modification time stands for the time of the run. Left as it was, it would
                // be the moment of the test, and the replay would work out other years for the
                // lines.
                ASSERT_TRUE(SetModified(kept, taken.run)) << kept;
                LineList remarks;
                month_data.FileStation(place, code, list, remarks);
            }
        }

        // Starts from the directory of the last transfer; those of the earlier years have to be
        // found beside it.
        const std::vector<YearDirectory> dirs =
            YearDirectoriesOf(dir / row.transfers.back().dir, 0);
        const std::vector<KeptTransfer> kept = KeptTransfers(dirs);
        // Stops here on a difference, because the loop below reads places with the same index.
        ASSERT_EQ(kept.size(), places.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE(kept[i].number);
            const FilingPlace& found = kept[i].place;
            const FilingPlace& truth = places[i];
            EXPECT_EQ(found.DataDir, truth.DataDir);
            EXPECT_EQ(found.PrevDataDir, truth.PrevDataDir);
            EXPECT_EQ(found.NewYear, truth.NewYear);
            EXPECT_EQ(found.OldYear, truth.OldYear);
            EXPECT_EQ(found.YearChanged, truth.YearChanged);
            EXPECT_EQ(FormatDateTime(found.RunTime), FormatDateTime(truth.RunTime));
        }
        ReplayDisk memory;
        ReplayTransfers(kept, memory);
        // Compares the set of files as well as their contents, so a file made on one side only is
        // a failure too.
        EXPECT_EQ(FiledInMemory(memory), FiledOnDisk(dir.Path()));

        // From any year on, the years before standing as they are, nothing differs either.
        for (const YearDirectory& from : dirs) {
            // With the oldest year as the start, everything is replayed; with the newest, only its
            // own transfers are.
            SCOPED_TRACE("from " + std::to_string(from.year));
            ReplayDisk partly;
            std::vector<std::string> rebuilt;
            for (const YearDirectory& each : dirs) {
                if (each.year < from.year) {
                    // Years before the start are not replayed but taken from disk, where the later
                    // filings have already left their mark.
                    partly.StandOn(each.path);
                } else {
                    rebuilt.push_back(each.path);
                }
            }
            std::vector<KeptTransfer> later;
            for (const KeptTransfer& transfer : kept) {
                // Comparing text is enough, since the paths are alike up to the four digits of the
                // year.
                if (transfer.place.DataDir >= from.path) {
                    later.push_back(transfer);
                }
            }
            ReplayTransfers(later, partly);
            std::vector<std::string> differing;
            // Touched is passed as well because a turn of the year also writes to the directory
            // before: 27001 files December lines in DATA2026/. That directory already holds them,
            // so filing them again must change nothing.
            for (const FileChange& change :
                 CompareWithDisk(partly, rebuilt, partly.Touched()).files) {
                differing.push_back(change.path);
            }
            EXPECT_EQ(differing, std::vector<std::string>{});
        }
    }
}

// One row gives the files to make, the one modification time they all get, and what is expected of
// the last transfer found. The run is the time it should be given, which is not the time written
// in every row.
struct PlaceCase {
    const char* legend;
    std::vector<std::string> files;  // below the test's directory
    DateTime written;
    const char* number;
    const char* previous;  // nullptr: no turn of the year
    DateTime run;
    std::vector<std::string> codes;
};

TEST(Replay, EachKeptTransferIsPlacedAsTheRowsSay) {
    // The time of a file counts only if it falls in the transfer's own year. Written in 2030,
    // 27001 is put at noon on 1 January 2027, as the first of its year, while 27002 could be of
    // any day and gets an empty time. The turn of the year goes back to the latest earlier
    // directory, 2025 rather than 2023, and a ".keep" is enough to make a directory count.
    const PlaceCase cases[] = {
        {"a transfer written in its year takes that time",
         {"DATA2026/rawdata/K0226123.dat", "DATA2026/rawdata/K0126123.dat"},
         {2026, 5, 4, 3, 2, 1},
         "26123",
         nullptr,
         {2026, 5, 4, 3, 2, 1},
         {"K01", "K02"}},
        {"the first of a year without an earlier directory is no turn of the year",
         {"DATA2026/rawdata/K0126001.dat"},
         {2026, 1, 2, 7, 0, 0},
         "26001",
         nullptr,
         {2026, 1, 2, 7, 0, 0},
         {"K01"}},
        {"the first of a year turns it from the latest earlier directory",
         {"DATA2023/rawdata/K0123001.dat", "DATA2025/rawdata/.keep",
          "DATA2027/rawdata/K0127001.dat"},
         {2027, 1, 1, 0, 7, 0},
         "27001",
         "DATA2025/",
         {2027, 1, 1, 0, 7, 0},
         {"K01"}},
        {"a first of a year written in another year was taken on 1 January",
         {"DATA2026/rawdata/.keep", "DATA2027/rawdata/K0127001.dat"},
         {2030, 6, 1, 0, 0, 0},
         "27001",
         "DATA2026/",
         {2027, 1, 1, 12, 0, 0},
         {"K01"}},
        {"a later transfer written in another year has no time",
         {"DATA2027/rawdata/K0127002.dat"},
         {2030, 6, 1, 0, 0, 0},
         "27002",
         nullptr,
         {},
         {"K01"}},
        {"archives set aside, refused lines and other files are no transfer",
         {"DATA2027/rawdata/K0127000.dat", "DATA2027/rawdata/ERR27002.DAT",
          "DATA2027/rawdata/K0127002.txt", "DATA2027/rawdata/K0127002.dat"},
         {2027, 3, 1, 0, 0, 0},
         "27002",
         nullptr,
         {2027, 3, 1, 0, 0, 0},
         {"K01"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        for (const std::string& file : row.files) {
            // Every file has the same contents, K02's included, so the codes expected below can
            // come only from the names.
            dir.Write(file, "K01 0001 01-01 00:00 0001.0 \r\n");
            ASSERT_TRUE(SetModified(dir / file, row.written)) << file;
        }
        // The first two rows have no DATA2027, yet their transfer in DATA2026 must be found from
        // here.
        const std::vector<KeptTransfer> kept =
            KeptTransfers(YearDirectoriesOf(dir / "DATA2027", 2027));
        ASSERT_FALSE(kept.empty());
        // Transfers come oldest first, so the row's numbers describe the newest one.
        const KeptTransfer& last = kept.back();
        EXPECT_EQ(last.number, row.number);
        EXPECT_EQ(last.place.YearChanged, row.previous != nullptr);
        // Without a turn of the year the previous directory must equal the transfer's own, as
        // FileStation is given it.
        EXPECT_EQ(last.place.PrevDataDir,
                  row.previous != nullptr ? dir / row.previous : last.place.DataDir);
        EXPECT_EQ(FormatDateTime(last.place.RunTime), FormatDateTime(row.run));
        std::vector<std::string> codes;
        for (const StationFile& station : last.stations) {
            codes.push_back(station.code);
        }
        // The order counts: the first row writes K02 before K01 and still expects K01 first.
        EXPECT_EQ(codes, row.codes);
    }
}

}  // namespace
}  // namespace pelerin
