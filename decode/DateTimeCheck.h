// Whether the date-time text of a decoded line names a real moment of the current year.
#pragma once

#include <string_view>

#include "decode/Record.h"

namespace pelerin {

// Reads "day-month hour[:minute[:second]]"; the year is `current_year`. Characters after the
// last number read are not examined.
bool IsAcceptedDateTime(std::string_view text, int current_year);

// The same answer for the date-time text of a record's decoded line.
bool IsAcceptedRecordDateTime(const Record& record, std::string_view text, int current_year);

}  // namespace pelerin
