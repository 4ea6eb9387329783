#include "store/Schema.h"

#include "store/LineRow.h"

namespace pelerin {

namespace {

// Version 1: the lines, kept per station and year directory, and what the mirror last saw of
// each file.
std::string Tables(const SchemaTypes& types) {
    std::string values_columns;
    std::string values_names;
    for (int i = 1; i <= kValueColumns; ++i) {
        values_columns += ", value" + std::to_string(i) + " " + types.real;
        values_names += ", l.value" + std::to_string(i);
    }
    return std::string(
               "CREATE TABLE IF NOT EXISTS pelerin_directories (system TEXT NOT NULL, path TEXT "
               "NOT NULL, PRIMARY KEY (system, path));"
               "CREATE TABLE IF NOT EXISTS pelerin_files (id ") +
           types.id +
           " PRIMARY KEY, system TEXT NOT NULL, directory TEXT NOT NULL, name TEXT NOT NULL, "
           "station TEXT NOT NULL, size BIGINT NOT NULL, mtime_ns BIGINT NOT NULL, inode BIGINT "
           "NOT NULL, digest BIGINT NOT NULL, december_before INTEGER NOT NULL, "
           "UNIQUE (system, directory, name));"
           "CREATE TABLE IF NOT EXISTS pelerin_groups (id " +
           types.id +
           " PRIMARY KEY, system TEXT NOT NULL, directory TEXT NOT NULL, station TEXT NOT NULL, "
           "UNIQUE (system, directory, station));"
           "CREATE TABLE IF NOT EXISTS pelerin_lines (id " +
           types.id + " PRIMARY KEY, group_id BIGINT NOT NULL, time " + types.timestamp +
           ", sequence INTEGER" + values_columns +
           ", status INTEGER, line TEXT NOT NULL);"
           "CREATE INDEX IF NOT EXISTS pelerin_lines_by_group ON pelerin_lines (group_id, time);"
           "CREATE VIEW readings AS SELECT g.system, g.station, l.time, l.sequence" +
           values_names +
           ", l.status, l.line, g.directory FROM pelerin_lines l JOIN pelerin_groups g ON g.id = "
           "l.group_id;";
}

// Version 2: the digest of each file's section of its directory's year note, by which the
// mirror dates the file's lines. Files of version 1 have none, so the first mirror after the
// upgrade reads every file again and dates its rows by the rules of now.
std::string YearNoteDigests(const SchemaTypes&) {
    return "ALTER TABLE pelerin_files ADD COLUMN years_digest BIGINT;";
}

// Version 3: the run history, one row a run, and each station's health as the last run
// judged it. Run times are Unix seconds; the views give them as date-times (UTC in SQLite).
std::string Watch(const SchemaTypes& types) {
    const auto time = [&](const char* column) {
        return std::string(types.from_epoch_before) + column + types.from_epoch_after + " AS " +
               column;
    };
    return std::string("CREATE TABLE pelerin_runs (id ") + types.id +
           " PRIMARY KEY, system TEXT NOT NULL, data_number TEXT NOT NULL, started BIGINT NOT "
           "NULL, ended BIGINT NOT NULL, exit_status INTEGER NOT NULL, last_line TEXT NOT NULL, "
           "bytes BIGINT NOT NULL, stations BIGINT NOT NULL, lines_new BIGINT NOT NULL, "
           "lines_repeated BIGINT NOT NULL, refused BIGINT NOT NULL, remarks BIGINT NOT NULL);"
           "CREATE INDEX pelerin_runs_by_system ON pelerin_runs (system, ended);"
           "CREATE VIEW runs AS SELECT system, data_number, " +
           time("started") + ", " + time("ended") +
           ", exit_status, last_line, bytes, stations, lines_new, lines_repeated, refused, "
           "remarks FROM pelerin_runs;"
           "CREATE TABLE pelerin_health (system TEXT NOT NULL, station TEXT NOT NULL, judged " +
           types.timestamp + " NOT NULL, last_time " + types.timestamp +
           ", age_seconds BIGINT NOT NULL, spacing_seconds BIGINT NOT NULL, completeness " +
           types.real +
           ", silent INTEGER NOT NULL, flat_values TEXT NOT NULL, clock_ahead INTEGER NOT NULL, "
           "PRIMARY KEY (system, station));"
           "CREATE VIEW station_health AS SELECT system, station, judged, last_time, "
           "age_seconds, spacing_seconds, completeness, silent, flat_values, clock_ahead FROM "
           "pelerin_health;";
}

struct SchemaStep {
    int version;  // the step takes a database from the version before this one to this one
    std::string (*statements)(const SchemaTypes& types);
};

const SchemaStep kSchemaSteps[] = {
    {1, Tables},
    {2, YearNoteDigests},
    {3, Watch},
};

static_assert(sizeof kSchemaSteps / sizeof kSchemaSteps[0] == kSchemaVersion,
              "a step for every version");

}  // namespace

std::string SchemaUpgrade(int found, const SchemaTypes& types) {
    std::string statements;
    for (const SchemaStep& step : kSchemaSteps) {
        if (step.version > found) {
            statements += step.statements(types);
        }
    }
    if (statements.empty()) {
        return statements;
    }
    return statements + "DELETE FROM pelerin_schema;INSERT INTO pelerin_schema (version) VALUES (" +
           std::to_string(kSchemaVersion) + ");";
}

std::string LastReadingsQuery(const std::string& time_text) {
    return "SELECT station, time, line FROM (SELECT g.station, " + time_text +
           " AS time, l.line, ROW_NUMBER() OVER (PARTITION BY g.station ORDER BY l.time DESC, "
           "l.id DESC) AS latest FROM pelerin_groups g JOIN pelerin_lines l ON l.id = (SELECT id "
           "FROM pelerin_lines WHERE group_id = g.id AND time IS NOT NULL ORDER BY time DESC, id "
           "DESC LIMIT 1) WHERE g.system = $1) last WHERE latest = 1 ORDER BY station";
}

}  // namespace pelerin
