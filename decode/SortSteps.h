// The per-record steps both sorters share, up to the station lookup.
#pragma once

#include <string>
#include <string_view>

#include "decode/SortContext.h"
#include "decode/TransferReader.h"

namespace pelerin {

enum class RecordRoute {
    kEnd,         // the input is exhausted
    kErrorList,   // filed: the date was not accepted
    kRssiList,    // filed: sequence number 0000
    kStationLine  // for the station lookup, as StoredLine(line)
};

// A decoded line as the lists keep it: without its marker character.
inline std::string_view StoredLine(const std::string& line) {
    return std::string_view(line).substr(1);
}

// Decodes the next record, steps the progress bar when due and files what does not need a
// station. `line` is reused from record to record to keep its storage.
RecordRoute ReadAndRoute(TransferReader& transfer_file, int current_year,
                         const SortContext& context, std::string& line);

}  // namespace pelerin
