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

// The views of the run history and of the stations' health, with the columns that later
// versions added after those of version 3; `create` makes each, named after it.
std::string WatchViews(const SchemaTypes& types, const std::string& create,
                       const std::string& more_runs, const std::string& more_health) {
    const auto time = [&](const char* column) {
        return std::string(types.from_epoch_before) + column + types.from_epoch_after + " AS " +
               column;
    };
    return create + "runs AS SELECT system, data_number, " + time("started") + ", " +
           time("ended") +
           ", exit_status, last_line, bytes, stations, lines_new, lines_repeated, refused, "
           "remarks" +
           more_runs + " FROM pelerin_runs;" + create +
           "station_health AS SELECT system, station, judged, last_time, "
           "age_seconds, spacing_seconds, completeness, silent, flat_values, clock_ahead" +
           more_health + " FROM pelerin_health;";
}

// Version 3: the run history, one row a run, and each station's health as the last run
// judged it. Run times are Unix seconds; the views give them as date-times (UTC in SQLite).
std::string Watch(const SchemaTypes& types) {
    return std::string("CREATE TABLE pelerin_runs (id ") + types.id +
           " PRIMARY KEY, system TEXT NOT NULL, data_number TEXT NOT NULL, started BIGINT NOT "
           "NULL, ended BIGINT NOT NULL, exit_status INTEGER NOT NULL, last_line TEXT NOT NULL, "
           "bytes BIGINT NOT NULL, stations BIGINT NOT NULL, lines_new BIGINT NOT NULL, "
           "lines_repeated BIGINT NOT NULL, refused BIGINT NOT NULL, remarks BIGINT NOT NULL);"
           "CREATE INDEX pelerin_runs_by_system ON pelerin_runs (system, ended);"
           "CREATE TABLE pelerin_health (system TEXT NOT NULL, station TEXT NOT NULL, judged " +
           types.timestamp + " NOT NULL, last_time " + types.timestamp +
           ", age_seconds BIGINT NOT NULL, spacing_seconds BIGINT NOT NULL, completeness " +
           types.real +
           ", silent INTEGER NOT NULL, flat_values TEXT NOT NULL, clock_ahead INTEGER NOT NULL, "
           "PRIMARY KEY (system, station));" +
           WatchViews(types, "CREATE VIEW ", "", "");
}

// `expression` as `width` digits, zero first.
std::string Padded(const SchemaTypes& types, const std::string& expression, int width) {
    if (types.postgres) {
        return "lpad((" + expression + ")::text, " + std::to_string(width) + ", '0')";
    }
    return "printf('%0" + std::to_string(width) + "d', " + expression + ")";
}

// The number of a stored value (LineRow.h tells its bits): its digits over a power of ten.
std::string ValueSql(const SchemaTypes& types, const std::string& column) {
    std::string powers;
    for (int i = 0, power = 1; i <= 7; ++i, power *= 10) {
        powers += " WHEN " + std::to_string(i) + " THEN " + std::to_string(power);
    }
    const std::string divisor = " / CASE (" + column + " >> 2) & 7" + powers + " END";
    if (types.postgres) {
        // A minus before zero gives -0, as the text read as a number always did here; an SQLite
        // column of reals never kept it.
        return "CASE WHEN " + column + " & 1 = 1 THEN -1 ELSE 1 END * CAST(" + column +
               " >> 5 AS " + types.real + ")" + divisor;
    }
    return "CAST(CASE WHEN " + column + " & 1 = 1 THEN -(" + column + " >> 5) ELSE " + column +
           " >> 5 END AS " + types.real + ")" + divisor;
}

// The digits of a stored value in `width` characters, with the point where it stands.
std::string NumberSql(const SchemaTypes& types, const std::string& column, int width) {
    const std::string digits = column + " >> 5";
    const std::string after_point = "((" + column + " >> 2) & 7)";
    const std::string short_digits = Padded(types, digits, width - 1);
    return "CASE WHEN " + after_point + " = 0 THEN " + Padded(types, digits, width) +
           " ELSE substr(" + short_digits + ", 1, " + std::to_string(width - 1) + " - " +
           after_point + ") || '.' || substr(" + short_digits + ", " + std::to_string(width) +
           " - " + after_point + ") END";
}

// The seven characters of a stored value's text; nothing for none.
std::string ValueTextSql(const SchemaTypes& types, const std::string& column) {
    return "CASE WHEN " + column + " IS NULL THEN '' WHEN " + column + " & 2 = 2 THEN (CASE WHEN " +
           column + " & 1 = 1 THEN '-' ELSE ' ' END) || " + NumberSql(types, column, 6) +
           " ELSE (CASE WHEN " + column + " & 1 = 1 THEN ' -' ELSE ' +' END) || " +
           NumberSql(types, column, 5) + " END";
}

std::string StatusTextSql(const SchemaTypes& types, const std::string& column) {
    if (types.postgres) {
        return column + "::integer::bit(8)::text";
    }
    std::string bits;
    for (int bit = 7; bit >= 0; --bit) {
        bits += std::string(bits.empty() ? "" : " || ") + "((" + column + " >> " +
                std::to_string(bit) + ") & 1)";
    }
    return bits;
}

std::string ValueColumns(const SchemaTypes& types, const std::string& table) {
    std::string columns;
    for (int i = 1; i <= kValueColumns; ++i) {
        const std::string name = "value" + std::to_string(i);
        columns += ", " + ValueSql(types, table + "." + name) + " AS " + name;
    }
    return columns;
}

// Version 4: a reading in few bytes. The key is the group and the time, so a station's rows
// of a time range lie together; the values are whole numbers that give back their texts; the
// line is kept only when its fields do not give it back. Lines without a time that can be read
// are rows of a table of their own, keyed by group alone.
std::string CompactTables(const SchemaTypes& types) {
    std::string values;
    for (int i = 1; i <= kValueColumns; ++i) {
        values += ", value" + std::to_string(i) + " INTEGER";
    }
    const std::string small = types.small;
    return std::string("DROP VIEW readings;") +
           "CREATE TABLE pelerin_readings (group_id BIGINT NOT NULL, time " + types.timestamp +
           " NOT NULL, n INTEGER NOT NULL, sequence " + small + ", form " + small +
           " NOT NULL, status " + small + values + ", line TEXT, PRIMARY KEY (group_id, time, n))" +
           types.clustered +
           ";"
           "CREATE TABLE pelerin_untimed (group_id BIGINT NOT NULL, n INTEGER NOT NULL, "
           "sequence " +
           small + ", status " + small + values +
           ", line TEXT NOT NULL, PRIMARY KEY (group_id, n))" + types.clustered +
           ";"
           "CREATE VIEW readings AS SELECT g.system, g.station, l.time, l.sequence" +
           ValueColumns(types, "l") + ", l.status, " + LineSql(types, "l", "g") +
           " AS line, g.directory FROM pelerin_readings l JOIN pelerin_groups g ON g.id = "
           "l.group_id UNION ALL SELECT g.system, g.station, " +
           (types.postgres ? std::string("CAST(NULL AS ") + types.timestamp + ")" : "NULL") +
           ", u.sequence" + ValueColumns(types, "u") +
           ", u.status, u.line, g.directory FROM pelerin_untimed u JOIN pelerin_groups g ON g.id "
           "= u.group_id;";
}

// Version 5: what a run's filing met of the loggers' clocks. A run counts the lines the
// continuity check removed at a month's move-out and the lines that gave way; a station's
// health says whether its logger's clock was set back or jumped. The rows an older pelerin
// dated by the rule of its time are dated again by the filing's notes: with no digest of its
// year note, the next mirror reads every file again, as after version 1.
std::string ClockFaults(const SchemaTypes& types) {
    // PostgreSQL keeps the grants on a view it replaces, which a reader may hold; SQLite has
    // no grants, and no view that can be replaced.
    const bool replace = types.postgres;
    return std::string(
               "ALTER TABLE pelerin_runs ADD COLUMN lines_removed BIGINT NOT NULL DEFAULT 0;"
               "ALTER TABLE pelerin_runs ADD COLUMN lines_given_way BIGINT NOT NULL DEFAULT 0;"
               "ALTER TABLE pelerin_health ADD COLUMN clock_jump INTEGER NOT NULL DEFAULT 0;") +
           (replace ? "" : "DROP VIEW runs;DROP VIEW station_health;") +
           WatchViews(types, replace ? "CREATE OR REPLACE VIEW " : "CREATE VIEW ",
                      ", lines_removed, lines_given_way", ", clock_jump") +
           "UPDATE pelerin_files SET years_digest = NULL;";
}

// Version 6: what a run judged its stations by, beside its judgment, so a check between runs
// judges them as the run did: the silent limit, the flat settings (the station's own values left
// out, as flat_values writes columns), the clock margin and the zone of the logger's clock; NULL
// in the rows of earlier versions. A run that its schedule started keeps the schedule's period,
// whence the usual interval of the runs comes; 0 for a run by hand, as for every earlier run.
std::string JudgedBy(const SchemaTypes& types) {
    const bool replace = types.postgres;
    return std::string(
               "ALTER TABLE pelerin_runs ADD COLUMN period_seconds BIGINT NOT NULL DEFAULT 0;"
               "ALTER TABLE pelerin_health ADD COLUMN silent_after BIGINT;"
               "ALTER TABLE pelerin_health ADD COLUMN flat_after BIGINT;"
               "ALTER TABLE pelerin_health ADD COLUMN flat_tolerance ") +
           types.real +
           ";"
           "ALTER TABLE pelerin_health ADD COLUMN flat_exempt TEXT;"
           "ALTER TABLE pelerin_health ADD COLUMN clock_margin BIGINT;"
           "ALTER TABLE pelerin_health ADD COLUMN logger_zone TEXT;" +
           (replace ? "" : "DROP VIEW runs;DROP VIEW station_health;") +
           WatchViews(types, replace ? "CREATE OR REPLACE VIEW " : "CREATE VIEW ",
                      ", lines_removed, lines_given_way, period_seconds",
                      ", clock_jump, silent_after, flat_after, flat_tolerance, flat_exempt, "
                      "clock_margin, logger_zone");
}

// The version whose steps made pelerin_readings and pelerin_untimed.
constexpr int kCompactRowsVersion = 4;

struct SchemaStep {
    int version;  // the step takes a database from the version before this one to this one
    std::string (*statements)(const SchemaTypes& types);
};

const SchemaStep kSchemaSteps[] = {
    {1, Tables},      {2, YearNoteDigests}, {3, Watch}, {kCompactRowsVersion, CompactTables},
    {5, ClockFaults}, {6, JudgedBy},
};

static_assert(sizeof kSchemaSteps / sizeof kSchemaSteps[0] == kSchemaVersion,
              "a step for every version");

}  // namespace

SchemaUpgradeSteps SchemaUpgrade(int found, const SchemaTypes& types) {
    SchemaUpgradeSteps steps;
    if (found >= kSchemaVersion) {
        return steps;
    }
    for (const SchemaStep& step : kSchemaSteps) {
        if (step.version > found) {
            steps.before += step.statements(types);
        }
    }
    // Every version before the compact rows kept its rows in pelerin_lines.
    steps.move_lines = found < kCompactRowsVersion;
    steps.respell_names = found > 0 && found < kNamesAsHeldVersion;
    if (steps.move_lines) {
        steps.after = "DROP TABLE pelerin_lines;";
    }
    steps.after += "DELETE FROM pelerin_schema;INSERT INTO pelerin_schema (version) VALUES (" +
                   std::to_string(kSchemaVersion) + ");";
    return steps;
}

std::string LineSql(const SchemaTypes& types, const std::string& l, const std::string& g) {
    const std::string time = l + ".time";
    std::string day_and_time;
    std::string seconds;
    if (types.postgres) {
        day_and_time = "to_char(" + time + ", 'DD-MM HH24:MI')";
        seconds = "to_char(" + time + ", ':SS')";
    } else {
        day_and_time = "substr(" + time + ", 9, 2) || '-' || substr(" + time +
                       ", 6, 2) || ' ' || substr(" + time + ", 12, 5)";
        seconds = "substr(" + time + ", 17, 3)";
    }
    std::string values;
    for (int i = 1; i <= kValueColumns; ++i) {
        values += " || " + ValueTextSql(types, l + ".value" + std::to_string(i));
    }
    return "CASE WHEN " + l + ".line IS NOT NULL THEN " + l + ".line ELSE " + g +
           ".station || ' ' || " + Padded(types, l + ".sequence", 4) + " || ' ' || " +
           day_and_time + " || CASE WHEN " + l + ".form & 1 = 1 THEN " + seconds + " ELSE '' END" +
           values + " || ' ' || CASE WHEN " + l + ".form & 2 = 2 THEN " +
           StatusTextSql(types, l + ".status") + " ELSE '' END END";
}

std::string TimeText(const SchemaTypes& types, const std::string& column) {
    return types.postgres ? "to_char(" + column + ", 'YYYY-MM-DD HH24:MI:SS')" : column;
}

std::string LastReadingsQuery(const SchemaTypes& types) {
    return "SELECT station, time, line FROM (SELECT g.station, " + TimeText(types, "l.time") +
           " AS time, " + LineSql(types, "l", "g") +
           " AS line, ROW_NUMBER() OVER (PARTITION BY g.station ORDER BY l.time DESC, l.n DESC) "
           "AS latest FROM pelerin_groups g JOIN pelerin_readings l ON l.group_id = g.id AND "
           "l.time = (SELECT MAX(time) FROM pelerin_readings WHERE group_id = g.id) WHERE "
           "g.system = $1) last WHERE latest = 1 ORDER BY station";
}

}  // namespace pelerin
