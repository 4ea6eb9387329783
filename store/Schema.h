// The tables of the station database, the same in both engines but for the names of types,
// and how a database of an earlier schema is brought to this one.
#pragma once

#include <string>

namespace pelerin {

// The schema that this program makes and reads; a database of a later one is refused.
constexpr int kSchemaVersion = 3;

struct SchemaTypes {
    const char* id;         // a key the engine numbers
    const char* timestamp;  // a date-time without a zone
    const char* real;
    // Unix seconds as a date-time: the text before and after the column.
    const char* from_epoch_before;
    const char* from_epoch_after;
};

// The statements, separated by ";", that bring a database of schema `found` (0: none yet) to
// kSchemaVersion and say so in pelerin_schema; empty when it is there already. The engine
// runs them in the transaction in which it read `found`, so a kill leaves one version or the
// other.
std::string SchemaUpgrade(int found, const SchemaTypes& types);

// The latest line of each station of system $1 with station, time and line: the last of each
// group by the index of its times, then the latest of a station's groups. `time_text` gives
// the time as "YYYY-MM-DD HH:MM:SS" from the column l.time.
std::string LastReadingsQuery(const std::string& time_text);

}  // namespace pelerin
