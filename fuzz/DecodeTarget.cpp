/*
 * Runs the bytes through the decoder alone, then through each of the two sorters, and returns in
 * words the first promise broken. The decoding pass checks every line and the reader's progress,
 * and leaves behind the number of lines and up to four station codes. The sorters read the same
 * bytes afresh, and their errors, RSSI lines and stations together must add up to that number. The
 * codes go into the station list, so that the list sorter meets stations that occur in the input.
 */
#include "fuzz/DecodeTarget.h"

#include <vector>

#include "decode/DateTimeCheck.h"
#include "decode/DecodeRecord.h"
#include "decode/Sorters.h"
#include "support/TestClock.h"

namespace pelerin {

namespace {

// The fixed places of every decoded line, marker included.
bool HasLineShape(const std::string& line) {
    // The length is tested first, so that the fixed places can be indexed.
    return line.size() >= 22 && (line[0] == '<' || line[0] == '>') && line[4] == ' ' &&
           line[9] == ' ' && line[12] == '-' && line[15] == ' ' && line[18] == ':';
}

struct Sorted {
    LineList errors;
    LineList rssi;
    StationTable stations;
    long steps = 0;

    // Uses each station's Count() and not the size of its Lines(), because CheckStations allows no
    // line equal to the one before it, so fewer lines may be stored than were decoded.
    size_t Lines() const {
        size_t total = errors.Count() + rssi.Count();
        for (size_t i = 0; i < stations.Count(); ++i) {
            total += stations[i].Count();
        }
        return total;
    }
};

Sorted Sort(bool from_data, const uint8_t* data, size_t size, const TextList& system_lines) {
    Sorted sorted;
    bool stop = false;
    // A fixed clock makes an input give the same result on every run. Its year is the 2008 that
    // CheckDecodeAndSort gives the decoder.
    TestClock clock({2008, 2, 29, 12, 0, 0});
    SortProgress progress{static_cast<int64_t>(size / 100), 0};
    const SortCallbacks callbacks{[&sorted] { ++sorted.steps; }, [] { return false; }};
    const SortContext context{stop,        callbacks,       clock,        sorted.errors,
                              sorted.rssi, sorted.stations, system_lines, progress};
    TransferReader reader(data, size);
    if (from_data) {
        SortFromData(reader, context);
    } else {
        SortFromList(reader, context);
    }
    return sorted;
}

std::string CheckStations(const Sorted& sorted, bool from_data) {
    for (size_t i = 0; i < sorted.stations.Count(); ++i) {
        const TdataList& station = sorted.stations[i];
        // Only discovered codes must be well formed; in the other case the table is built from a
        // list that holds whatever the decoded lines had in that place.
        if (from_data && !IsStationCode(station.StationCode)) {
            return "a discovered station without a station code";
        }
        const auto& lines = station.Lines();
        for (size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].size() != station.LineLength ||
                lines[k].compare(0, 3, station.StationCode) != 0) {
                return "a station line of another length or station";
            }
            // Only neighbours are compared: A, B, A may be stored, A, A may not.
            if (k > 0 && lines[k] == lines[k - 1]) {
                return "a repeated line stored";
            }
        }
        if (!lines.empty() && lines.back() != station.LastLine()) {
            return "LastLine is not the last stored line";
        }
    }
    for (const auto& line : sorted.rssi.Lines()) {
        // Stored lines lack the marker, so the sequence starts at index 4 here, not at 5 as in a
        // decoded line.
        if (line.compare(4, 4, "0000") != 0) {
            return "an RSSI line without sequence 0000";
        }
    }
    return "";
}

}  // namespace

std::string CheckDecodeAndSort(const uint8_t* data, size_t size) {
    TransferReader reader(data, size);
    std::vector<std::string> codes;
    size_t decoded = 0;
    int64_t position = 0;
    for (;;) {
        std::string line;
        bool date_valid = false;
        DecodeRecord(reader, 2008, line, date_valid);
        if (reader.Position() < position || reader.Position() > static_cast<int64_t>(size)) {
            return "the position went back or past the end";
        }
        if (line.empty()) {
            break;
        }
        // Each line must use up at least one byte, which also bounds the loop by the input's size.
        if (reader.Position() == position) {
            return "a line without reading a byte";
        }
        if (!HasLineShape(line)) {
            return "a line out of shape: " + line;
        }
        // A value text never begins with ":", so one here is the seconds'.
        const size_t date_time_length = line.size() > 21 && line[21] == ':' ? 14 : 11;
        // From index 10, "29-02 12:00" takes 11 characters and "29-02 12:00:30" takes 14.
        if (date_valid != IsAcceptedDateTime(line.substr(10, date_time_length), 2008)) {
            return "the date flag differs from the reading of the text: " + line;
        }
        position = reader.Position();
        ++decoded;
        if (codes.size() < 4) {
            codes.push_back(line.substr(1, 3));
        }
    }
    // An empty line may only mean the end of the input; stopping earlier would leave bytes
    // undecoded.
    if (reader.Position() != static_cast<int64_t>(size)) {
        return "the input was not read to its end";
    }

    TextList system_lines{"/data/", "COM1,9600", "", "", "06123", ""};
    for (const auto& code : codes) {
        system_lines.Add(code);
    }
    // The same station twice: each entry must get its own place in the table. With four codes the
    // list has 12 lines, and 12 - 6 gives the 6 stations expected below.
    system_lines.Add("K01");
    system_lines.Add("K01");
    for (const bool from_data : {true, false}) {
        const Sorted sorted = Sort(from_data, data, size, system_lines);
        if (sorted.Lines() != decoded) {
            return "a decoded line was lost or doubled";
        }
        // Below 100 bytes the step size / 100 handed to the sorter is 0, so the number of steps is
        // not held to a limit.
        if (size >= 100 && sorted.steps > 100) {
            return "more than a hundred progress steps";
        }
        if (!from_data && sorted.stations.Count() != system_lines.Count() - 6) {
            return "the station table is not the station list";
        }
        const std::string broken = CheckStations(sorted, from_data);
        if (!broken.empty()) {
            return broken;
        }
    }
    return "";
}

}  // namespace pelerin
