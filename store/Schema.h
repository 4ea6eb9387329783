// The tables of the station database, the same in both engines but for the names of types.
#pragma once

#include <string>

namespace pelerin {

struct SchemaTypes {
    const char* id;         // a key the engine numbers
    const char* timestamp;  // a date-time without a zone
    const char* real;
};

// The statements that make the schema where it is missing, separated by ";".
std::string SchemaStatements(const SchemaTypes& types);

// The latest line of each station of system $1 with station, time and line: the last of each
// group by the index of its times, then the latest of a station's groups. `time_text` gives
// the time as "YYYY-MM-DD HH:MM:SS" from the column l.time.
std::string LastReadingsQuery(const std::string& time_text);

}  // namespace pelerin
