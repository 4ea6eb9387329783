// Rows handed to SQLite as a table it reads, so that one INSERT ... SELECT takes a whole batch:
// a statement run once per row costs several times what SQLite's own insert does.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/LineRow.h"

namespace pelerin {

// What the table `pelerin_row_source` of a connection gives, while a statement reads it: the
// rows of `which`, with their group and n. Its columns are those of pelerin_readings.
struct RowBatch {
    int64_t group_id = 0;
    const std::vector<LineRow>* rows = nullptr;
    const std::vector<int32_t>* numbers = nullptr;
    std::vector<size_t> which;
    // The text of each whole row as the database keeps it, where it needed converting.
    std::vector<std::string> texts;
};

// Makes the table known to the connection; `batch` outlives it. False when SQLite refuses.
bool AddRowSource(sqlite3* db, RowBatch* batch);

}  // namespace pelerin
