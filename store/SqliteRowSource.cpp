/*
 * Implements the read-only virtual table pelerin_row_source, through which SQLite reads a RowBatch
 * in place. SQLite connects the table to the batch registered by AddRowSource, opens a cursor, and
 * then steps it with Filter, Eof, ColumnOf and Next. The cursor holds only a position in the
 * batch's `which`, so the batch must not change while a statement reads it.
 */
#include "store/SqliteRowSource.h"

#include <string>

namespace pelerin {

namespace {

// Column numbers as SQLite passes them to ColumnOf; they must follow the order declared in
// Connect. With eight values, these take 6 to 13 and the line is 14.
enum Column {
    kGroup,
    kTime,
    kNumber,
    kSequence,
    kForm,
    kStatus,
    kFirstValue,
    kLine = kFirstValue + kValueColumns,
};

// SQLite knows only the `base` part and hands back its address. The casts here rely on `base`
// being the first member, as they do for SourceCursor.
struct SourceTable {
    sqlite3_vtab base{};
    RowBatch* batch = nullptr;
};

struct SourceCursor {
    sqlite3_vtab_cursor base{};
    size_t at = 0;
};

RowBatch& BatchOf(sqlite3_vtab_cursor* cursor) {
    return *reinterpret_cast<SourceTable*>(cursor->pVtab)->batch;
}

int Connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** table, char**) {
    std::string columns;
    for (int i = 1; i <= kValueColumns; ++i) {
        columns += ", value" + std::to_string(i);
    }
    const std::string declaration =
        "CREATE TABLE x (group_id, time, n, sequence, form, status" + columns + ", line)";
    // Declared before anything is allocated, so a refusal leaves nothing to free. SQLite uses the
    // columns and ignores the table name x.
    const int code = sqlite3_declare_vtab(db, declaration.c_str());
    if (code != SQLITE_OK) {
        return code;
    }
    auto* made = new SourceTable;
    made->batch = static_cast<RowBatch*>(aux);
    *table = &made->base;
    return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* table) {
    delete reinterpret_cast<SourceTable*>(table);
    return SQLITE_OK;
}

// There is one plan, a full scan. No constraint or order is claimed, so SQLite applies any
// condition itself and Filter can ignore its arguments.
int BestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    info->estimatedCost = 1000;
    return SQLITE_OK;
}

int Open(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    *cursor = &(new SourceCursor)->base;
    return SQLITE_OK;
}

int Close(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<SourceCursor*>(cursor);
    return SQLITE_OK;
}

int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    reinterpret_cast<SourceCursor*>(cursor)->at = 0;
    return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cursor) {
    ++reinterpret_cast<SourceCursor*>(cursor)->at;
    return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cursor) {
    return reinterpret_cast<SourceCursor*>(cursor)->at >= BatchOf(cursor).which.size() ? 1 : 0;
}

// Without a value no result is set, and SQLite takes the column as NULL.
void ResultInt(sqlite3_context* context, const std::optional<int>& value) {
    if (value) {
        sqlite3_result_int(context, *value);
    }
}

int ColumnOf(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
    const RowBatch& batch = BatchOf(cursor);
    const size_t at = reinterpret_cast<SourceCursor*>(cursor)->at;
    // Two indices are at work: `numbers` and `rows` go by the row's index, `texts` by the position
    // in the batch. If `which` is {4, 0}, position 0 reads rows[4], numbers[4] and texts[0].
    const size_t index = batch.which[at];
    const LineRow& row = (*batch.rows)[index];
    switch (column) {
        case kGroup:
            sqlite3_result_int64(context, batch.group_id);
            break;
        case kTime:
            sqlite3_result_text(context, row.time.data(), static_cast<int>(row.time.size()),
                                SQLITE_STATIC);
            break;
        case kNumber:
            sqlite3_result_int(context, (*batch.numbers)[index]);
            break;
        case kSequence:
            ResultInt(context, row.sequence);
            break;
        case kForm:
            sqlite3_result_int(context, row.whole ? 0 : row.form);
            break;
        case kStatus:
            ResultInt(context, row.status);
            break;
        case kLine:
            // Only a whole row carries its text; others leave the line NULL and are told by their
            // form and values. SQLITE_STATIC spares a copy, so the text must stay put while the
            // insert runs.
            if (row.whole) {
                const std::string& converted = batch.texts[at];
                const std::string_view text = converted.empty() ? row.line : converted;
                sqlite3_result_text(context, text.data(), static_cast<int>(text.size()),
                                    SQLITE_STATIC);
            }
            break;
        default:
            // The columns left are the values: column 7 is values[1].
            ResultInt(context, row.values[column - kFirstValue]);
    }
    return SQLITE_OK;
}

int RowidOf(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
    *rowid = static_cast<sqlite3_int64>(reinterpret_cast<SourceCursor*>(cursor)->at);
    return SQLITE_OK;
}

sqlite3_module MakeModule() {
    sqlite3_module module{};
    // Eponymous only: the table exists in every connection that knows the module, and in no
    // schema, so other programs that open the file never meet it.
    module.xConnect = Connect;
    module.xBestIndex = BestIndex;
    module.xDisconnect = Disconnect;
    module.xOpen = Open;
    module.xClose = Close;
    module.xFilter = Filter;
    module.xNext = Next;
    module.xEof = Eof;
    module.xColumn = ColumnOf;
    module.xRowid = RowidOf;
    return module;
}

// SQLite keeps a pointer to the module, so it has to live as long as any connection. It holds no
// state of its own; each connection's batch comes in through `aux`.
const sqlite3_module kModule = MakeModule();

}  // namespace

// The batch is passed with no destructor, so SQLite never frees it.
bool AddRowSource(sqlite3* db, RowBatch* batch) {
    return sqlite3_create_module_v2(db, "pelerin_row_source", &kModule, batch, nullptr) ==
           SQLITE_OK;
}

}  // namespace pelerin
