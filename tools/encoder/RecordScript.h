// Transfers written as text, one item a line, for tests, fixtures and the encoder tool:
//
//   # the record of a station, then stray bytes
//   K01 0123 14-03 09:30 +1234/1/6 -567/2/1 status=10100101
//   bytes 00 FF
//
// A record line is station, sequence, dd-mm, hh:mm[:ss], then values as sign, magnitude,
// decimal-point code and display code, then options: status=<8 bits>, marker=FE, flags=<hex
// nibble of the count byte>, and the damage length=<hex>, count=<hex>, double (the marker
// twice) and cut=<n> (bytes dropped from the end). In the station "\xHH" is any byte.
#pragma once

#include <string>
#include <string_view>

#include "tools/encoder/RecordEncoder.h"

namespace pelerin::encoder {

// One record line. Throws std::invalid_argument.
RecordDescription ParseRecordLine(std::string_view line);

// A whole script into transfer-file bytes. Throws std::invalid_argument naming the line.
std::string EncodeScript(std::string_view script);

}  // namespace pelerin::encoder
