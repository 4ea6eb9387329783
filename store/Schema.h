// The tables of the station database, the same in both engines but for the names of types,
// and how a database of an earlier schema is brought to this one.
#pragma once

#include <string>

namespace pelerin {

// The schema that this program makes and reads; a database of a later one is refused.
constexpr int kSchemaVersion = 6;

struct SchemaTypes {
    bool postgres;
    const char* id;         // a key the engine numbers
    const char* timestamp;  // a date-time without a zone
    const char* real;
    const char* small;  // a whole number of at most 16 bits
    // Unix seconds as a date-time: the text before and after the column.
    const char* from_epoch_before;
    const char* from_epoch_after;
    // After the table of readings: SQLite keeps its rows in the order of their key.
    const char* clustered;
};

// The columns that hold names of the file system: systems and directories (NameColumn).
struct NameColumnOf {
    const char* table;
    const char* column;
};
inline constexpr NameColumnOf kNameColumns[] = {
    {"pelerin_directories", "system"}, {"pelerin_directories", "path"},
    {"pelerin_files", "system"},       {"pelerin_files", "directory"},
    {"pelerin_groups", "system"},      {"pelerin_groups", "directory"},
    {"pelerin_runs", "system"},        {"pelerin_health", "system"},
};

// The first schema whose pelerin holds those names as the file system does; an earlier one
// read them as Windows-1252, and its database is respelled on the way up.
constexpr int kNamesAsHeldVersion = 6;

// What brings a database of schema `found` (0: none yet) to kSchemaVersion: `before` runs, then,
// when `move_lines`, the engine moves the rows of pelerin_lines into pelerin_readings and
// pelerin_untimed (MovedLineRow); when `respell_names`, it gives every value of kNameColumns
// its RespelledName; then `after` runs and says so in pelerin_schema. The engine runs it all in
// the transaction in which it read `found`, so a kill leaves one version or the other.
struct SchemaUpgradeSteps {
    std::string before;
    bool move_lines = false;
    bool respell_names = false;
    std::string after;

    bool Empty() const { return before.empty() && !move_lines && !respell_names && after.empty(); }
};

SchemaUpgradeSteps SchemaUpgrade(int found, const SchemaTypes& types);

// A date-time column as "YYYY-MM-DD HH:MM:SS".
std::string TimeText(const SchemaTypes& types, const std::string& column);

// The latest line of each station of system $1 with station, time and line: the last row of
// each group by its key, then the latest of a station's groups.
std::string LastReadingsQuery(const SchemaTypes& types);

// The line of a row of pelerin_readings `l` in group `g`: kept whole, or made again from its
// fields.
std::string LineSql(const SchemaTypes& types, const std::string& l, const std::string& g);

}  // namespace pelerin
