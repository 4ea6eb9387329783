// One record of the transfer file into one decoded line.
#pragma once

#include <string>

#include "decode/TransferReader.h"

namespace pelerin {

// Reads the next record and replaces `line` with its decoded line, skipping stray and damaged
// bytes. `line` comes back empty when the input ends before a complete acceptable record;
// `date_valid` is set for every other line and left alone then. Dates are read in
// `current_year`. Throws FileError only on a read error of the file.
void DecodeRecord(TransferReader& transfer_file, int current_year, std::string& line,
                  bool& date_valid);

}  // namespace pelerin
