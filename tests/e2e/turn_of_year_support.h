// Stations of every kind the filing knows at the turn of the year, in two transfers: 26350,
// taken on 20 December, and 27001, the first of 2027, and where their lines end up.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/Tree.h"
#include "tools/encoder/RecordScript.h"

namespace pelerin {

inline const std::vector<Rec>& DecemberTransfer() {
    static const std::vector<Rec> records = {
        R("A01", "0001", "19-12", "10:00", 1), R("A01", "0002", "20-12", "10:00", 2),
        R("B01", "0001", "19-12", "10:00", 1), R("B01", "0002", "20-12", "10:00", 2),
        R("D01", "0001", "19-12", "10:00", 1), R("D01", "0002", "20-12", "10:00", 2),
        R("E01", "0001", "29-11", "10:00", 1), R("E01", "0002", "30-11", "10:00", 2),
    };
    return records;
}

inline const std::vector<Rec>& FirstTransferOfTheYear() {
    static const std::vector<Rec> records = {
        // An archive and December lines only.
        R("A01", "0003", "21-12", "10:00", 3),
        R("A01", "0004", "31-12", "10:00", 4),
        R("A01", "0000", "31-12", "23:00", 50),
        // An archive and lines into January.
        R("B01", "0003", "31-12", "23:50", 3),
        R("B01", "0004", "01-01", "00:00", 4),
        R("B01", "0005", "01-01", "00:10", 5),
        // No archive and only January lines.
        R("C01", "0001", "01-01", "01:00", 1),
        R("C01", "0002", "01-01", "02:00", 2),
        // An archive and only January lines.
        R("D01", "0003", "01-01", "03:00", 3),
        R("D01", "0004", "01-01", "04:00", 4),
        // An archive of November and December lines.
        R("E01", "0003", "01-12", "10:00", 3),
        R("E01", "0004", "15-12", "10:00", 4),
    };
    return records;
}

// 27002, of the next morning: lines of a station whose archive moved to DATA2027/, and of one
// whose January lines stayed in DATA2026/.
inline const std::vector<Rec>& SecondTransferOfTheYear() {
    static const std::vector<Rec> records = {
        R("B01", "0006", "02-01", "00:00", 6),
        R("C01", "0003", "02-01", "00:00", 3),
    };
    return records;
}

inline std::string TransferOf(const std::vector<Rec>& records) {
    return encoder::EncodeScript(Script(records));
}

// The record of an acknowledged transfer that a run did not file; `time`, "dd-mm-yyyy
// hh:mm:ss", is when that run numbered it.
inline std::string PendingRecord(const std::string& number, const std::string& dir,
                                 const std::string& prev, int new_year, int old_year, bool changed,
                                 const std::string& time) {
    return SystemFile({"number=" + number, "data-directory=" + dir,
                       "previous-data-directory=" + prev, "new-year=" + std::to_string(new_year),
                       "old-year=" + std::to_string(old_year),
                       std::string("year-changed=") + (changed ? "1" : "0"), "time=" + time});
}

// The three transfers as the recorded transfers of process-only runs, which a run that took
// each and was cut short leaves: the filing takes the record's time, not the clock's. First
// the system file, both year directories, and 26350 with its record.
inline void LayOutTurnOfTheYear(const TempDir& dir) {
    for (const char* sub :
         {"DATA2026/pakdata", "DATA2026/rawdata", "DATA2027/pakdata", "DATA2027/rawdata"}) {
        std::filesystem::create_directories(dir / sub);
    }
    dir.Write("sys.bib", SystemFile({"DATA2026/", "ttyS0,9600", "", "", "26349", "", "*"}));
    dir.Write("DATA2026/pakdata/PakData.350", TransferOf(DecemberTransfer()));
    dir.Write("sys.bib.pending", PendingRecord("26350", "DATA2026/", "DATA2026/", 26, 26, false,
                                               "20-12-2026 12:00:00"));
}

// 27001, which opens DATA2027/, with its record.
inline void RecordFirstOfTheYear(const TempDir& dir) {
    dir.Write("DATA2027/pakdata/PakData.001", TransferOf(FirstTransferOfTheYear()));
    dir.Write("sys.bib.pending", PendingRecord("27001", "DATA2027/", "DATA2026/", 27, 26, true,
                                               "01-01-2027 06:00:00"));
}

// 27002 with its record.
inline void RecordSecondOfTheYear(const TempDir& dir) {
    dir.Write("DATA2027/pakdata/PakData.002", TransferOf(SecondTransferOfTheYear()));
    dir.Write("sys.bib.pending", PendingRecord("27002", "DATA2027/", "DATA2027/", 27, 27, false,
                                               "02-01-2027 06:00:00"));
}

// The files whose lines are of another year than their name says: C01's January lines stay in
// the old year's archive, noted as 2027's.
inline const std::map<std::string, int>& TurnOfTheYearYears() {
    static const std::map<std::string, int> years = {{"DATA2026/C0126000.dat", 2027}};
    return years;
}

// The year archives, month files, set-aside archives and year notes the two filings leave in
// DATA2026/ and DATA2027/.
inline Tree TurnOfTheYearArchives() {
    const auto lines = [](std::initializer_list<Rec> records) {
        std::vector<std::string> texts;
        for (const Rec& record : records) {
            texts.push_back(record.line);
        }
        return CrLf(texts);
    };
    const std::vector<Rec>& e = DecemberTransfer();
    const std::vector<Rec>& n = FirstTransferOfTheYear();
    return {
        {"DATA2026/A0126000.dat", lines({e[0], e[1], n[0], n[1]})},
        {"DATA2026/B012612m.dat", lines({e[2], e[3], n[3]})},
        {"DATA2026/rawdata/B0126000.dat", lines({e[2], e[3]})},
        {"DATA2027/B0127000.dat", lines({n[4], n[5]})},
        {"DATA2026/C0126000.dat", lines({n[6], n[7]})},
        {"DATA2026/D012612m.dat", lines({e[4], e[5]})},
        {"DATA2026/rawdata/D0126000.dat", lines({e[4], e[5]})},
        {"DATA2027/D0127000.dat", lines({n[8], n[9]})},
        {"DATA2026/E012611m.dat", lines({e[6], e[7]})},
        {"DATA2026/E0126000.dat", lines({n[10], n[11]})},
        {"DATA2026/YEARS.DAT", "[C0126000.dat]\r\n2027 1-2\r\n"},
    };
}

// The archive files of `tree`: what TurnOfTheYearArchives() lists the kinds of.
inline Tree ArchivesOf(const Tree& tree) {
    Tree archives;
    for (const auto& [name, bytes] : tree) {
        const std::string file = name.substr(name.find_last_of('/') + 1);
        const bool year_file = file.size() == 12 && file.compare(8, 4, ".dat") == 0 &&
                               (file.compare(5, 3, "000") == 0 || file[7] == 'm');
        const bool in_rawdata = name.find("/rawdata/") != std::string::npos;
        if (file == "YEARS.DAT" || (year_file && (!in_rawdata || file.compare(5, 3, "000") == 0))) {
            archives[name] = bytes;
        }
    }
    return archives;
}

}  // namespace pelerin
