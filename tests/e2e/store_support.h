// The station database as a test reads it back, and the rows the archive files call for.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"
#include "support/Tree.h"
#include "tools/encoder/RecordScript.h"
#include "tools/encoder/TransferGenerator.h"

namespace pelerin {

// What a run that files says with the database turned off.
const char kNoChartPage[] =
    "pelerin: no chart page: the station database is turned off (--database none)\n";

// A year directory relative to the test's directory, a line of a file in it and the date-time
// it stands for.
using MirrorRow = std::tuple<std::string, std::string, std::string>;
using MirrorRows = std::multiset<MirrorRow>;

// "14-03 10:00" or "14-03 10:00:05" of a line, in `year`.
inline std::string TimeOf(const std::string& line, int year) {
    const bool seconds = line.size() > 20 && line[20] == ':';
    return std::to_string(year) + "-" + line.substr(12, 2) + "-" + line.substr(9, 2) + " " +
           line.substr(15, 5) + ":" + (seconds ? line.substr(21, 2) : "00");
}

// Every line of the year archives and month files directly in `dirs` (relative to `root`),
// with its date-time: in the year of its file's name, or the one `years` gives for the file.
inline MirrorRows RowsOfFiles(const std::string& root, const std::vector<std::string>& dirs,
                              const std::map<std::string, int>& years = {}) {
    MirrorRows rows;
    for (const std::string& dir : dirs) {
        std::error_code missing;
        for (const auto& entry : std::filesystem::directory_iterator(root + "/" + dir, missing)) {
            const std::string name = entry.path().filename().string();
            const bool archive = name.size() == 12 && name.substr(8) == ".dat" &&
                                 (name.substr(5, 3) == "000" || name[7] == 'm');
            if (!entry.is_regular_file() || !archive) {
                continue;
            }
            const std::string file = dir + "/" + name;
            const auto given = years.find(file);
            const int year =
                given != years.end() ? given->second : 2000 + std::stoi(name.substr(3, 2));
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes(std::istreambuf_iterator<char>(in), {});
            size_t at = 0;
            while (at < bytes.size()) {
                const size_t end = bytes.find("\r\n", at);
                const std::string line = bytes.substr(at, end - at);
                rows.insert({dir, line, TimeOf(line, year)});
                at = end == std::string::npos ? bytes.size() : end + 2;
            }
        }
    }
    return rows;
}

inline std::string Relative(const std::string& root, const std::string& file) {
    return file.rfind(root + "/", 0) == 0 ? file.substr(root.size() + 1) : file;
}

// The rows of `system` in the SQLite file.
inline MirrorRows SqliteRows(const std::string& path, const std::string& root,
                             const std::string& system = "sys") {
    MirrorRows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT directory, line, time FROM readings WHERE system = ?", -1,
                           &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db);
    } else {
        sqlite3_bind_text(statement, 1, system.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto text = [&](int column) {
                const auto* t = sqlite3_column_text(statement, column);
                return t == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(t));
            };
            rows.insert({Relative(root, text(0)), text(1), text(2)});
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// The rows of `system` in the PostgreSQL database.
inline MirrorRows PostgresRows(const std::string& url, const std::string& root,
                               const std::string& system = "sys") {
    MirrorRows rows;
    PGconn* connection = PQconnectdb(url.c_str());
    const char* params[] = {system.c_str()};
    PGresult* result = PQexecParams(connection,
                                    "SELECT directory, line, COALESCE(to_char(time, 'YYYY-MM-DD "
                                    "HH24:MI:SS'), '') FROM readings "
                                    "WHERE system = $1",
                                    1, nullptr, params, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        ADD_FAILURE() << PQerrorMessage(connection);
    } else {
        for (int row = 0; row < PQntuples(result); ++row) {
            rows.insert({Relative(root, PQgetvalue(result, row, 0)), PQgetvalue(result, row, 1),
                         PQgetvalue(result, row, 2)});
        }
    }
    PQclear(result);
    PQfinish(connection);
    return rows;
}

// The first value the query gives in the SQLite file, as text; empty when it gives none.
inline std::string SqliteValue(const std::string& path, const std::string& query) {
    sqlite3* db = nullptr;
    std::string value;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0) != nullptr) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// A system that the pelerin of schema 1 filed and mirrored (tests/data/store/): the turn of
// the year up to transfer 27001, with its SQLite file.
inline const std::string kVersionOne = std::string(PELERIN_TEST_DATA_DIR) + "/store/v1";

inline void CopyVersionOne(const TempDir& dir) {
    std::filesystem::copy(kVersionOne, dir.Path(), std::filesystem::copy_options::recursive);
}

// Process-only runs of data number 26123: the system file and a transfer to file.
inline void PrepareSystem(const TempDir& dir, const std::string& data_dir = "data/",
                          const std::string& number = "26123") {
    dir.Write("sys.bib", SystemFile({data_dir, "ttyS0,9600", "", "", number, "", "*"}));
    std::filesystem::create_directories(dir / (data_dir + "rawdata"));
    std::filesystem::create_directories(dir / (data_dir + "pakdata"));
}

inline void WriteTransfer(const TempDir& dir, const std::vector<Rec>& records,
                          const std::string& data_dir = "data/", const std::string& last3 = "123") {
    dir.Write(data_dir + "pakdata/PakData." + last3, encoder::EncodeScript(Script(records)));
}

// A history of month files the database has not seen, so a run's mirror has many steps, and
// a transfer of one line, so its filing has few.
inline void LayOutUnmirroredHistory(const TempDir& before) {
    PrepareSystem(before);
    encoder::GeneratorSettings settings;
    settings.stations = 4;
    settings.days = 40;
    settings.damage = false;
    encoder::GeneratorState state;
    before.Write("data/pakdata/PakData.123", encoder::GenerateTransfer(settings, state));
    // Filed at a time after the history, which begins on 1 January 2026, so its lines are
    // taken for that year's whenever the test runs.
    ASSERT_EQ(RunProcess({PELERIN_BINARY, "--database", "none", "sys", "P"},
                         FakedIn(before, "2026-03-01 12:00:00"))
                  .exit_code,
              0);
    WriteTransfer(before, {R("K01", "9000", "20-03", "12:00", 1)});
}

}  // namespace pelerin
