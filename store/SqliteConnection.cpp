#include "store/SqliteConnection.h"

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "store/ColumnText.h"
#include "store/StoreError.h"

namespace pelerin {

namespace {

// SQLite's own files, but a log is never made: a reader that found none would leave one
// behind, owned by its user. Without one SQLite cannot read the file through the log, and the
// reader reads it as it stands. Null where it cannot be had.
const char* ReaderVfs() {
    static sqlite3_vfs* const base = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs reader = [] {
        sqlite3_vfs vfs = *base;
        vfs.zName = "pelerin-reader";
        vfs.pNext = nullptr;
        vfs.xOpen = [](sqlite3_vfs*, const char* name, sqlite3_file* file, int flags,
                       int* out_flags) {
            if ((flags & SQLITE_OPEN_WAL) != 0) {
                flags =
                    (flags & ~(SQLITE_OPEN_CREATE | SQLITE_OPEN_READWRITE)) | SQLITE_OPEN_READONLY;
            }
            return base->xOpen(base, name, file, flags, out_flags);
        };
        return vfs;
    }();
    static const bool registered = sqlite3_vfs_register(&reader, 0) == SQLITE_OK;
    return registered ? reader.zName : nullptr;
}

// A path as an SQLite URI takes it: "%", "?" and "#" escaped.
std::string UriPath(const std::string& path) {
    std::string uri;
    for (const char c : path) {
        if (c == '%' || c == '?' || c == '#') {
            static const char kHex[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned char>(c);
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        } else {
            uri += c;
        }
    }
    return uri;
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, int busy_timeout_ms, StoreAccess access)
    : path_(path) {
    if (access == StoreAccess::kRead) {
        OpenToRead(busy_timeout_ms);
        return;
    }
    ClearReadersLeftovers();
    Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, busy_timeout_ms);
    // The log and its index stay beside the file when the connection closes, the log
    // emptied: readers find them there and need make nothing, and they keep the mode and
    // owner that the collector gave them.
    int keep = 1;
    if (sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep) != SQLITE_OK) {
        Fail("cannot keep the log");
    }
    if (!AddRowSource(db_.get(), &batch_)) {
        Fail("cannot make the table of rows to insert");
    }
    Execute("PRAGMA page_size=16384");
    Execute("PRAGMA journal_mode=WAL");
    // A log kept between connections is emptied when the last one closes only with a limit;
    // one that a long mirror grew shrinks back to it.
    Execute("PRAGMA journal_size_limit=67108864");
    // With the log, a crash loses at most the last transaction, never the file; the next
    // run mirrors again what it lost.
    Execute("PRAGMA synchronous=NORMAL");
    // A first mirror of a year's history writes a million rows in one transaction.
    Execute("PRAGMA cache_size=-65536");
}

void SqliteConnection::Rollback() noexcept {
    if (sqlite3_get_autocommit(db_.get()) == 0) {
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void SqliteConnection::Open(const std::string& name, int flags, int busy_timeout_ms,
                            const char* vfs) {
    sqlite3* db = nullptr;
    const int code = sqlite3_open_v2(name.c_str(), &db, flags, vfs);
    db_.reset(db);
    if (code != SQLITE_OK) {
        Fail("cannot open");
    }
    sqlite3_busy_timeout(db_.get(), busy_timeout_ms);
}

// A reader makes no file and writes none, as root too: the file and its log are opened to
// read, the log through a VFS that never makes one, and the log's index (-shm) only read
// (readonly_shm): SQLite then reads through the index that a collector at work holds, or,
// with none at work, with an index of its own in memory. Either way it sees what the
// collector last committed, and takes no lock that holds a collector up.
void SqliteConnection::OpenToRead(int busy_timeout_ms) {
    OpenUri("readonly_shm=1", busy_timeout_ms);
    try {
        CheckSqliteSchema(*this);
    } catch (const StoreError&) {
        // A collector keeps its log and index beside the file, so without them (a copy, or a
        // file no collector of this pelerin has opened) nobody is writing it: it is read as
        // it stands, with no lock and no index.
        const int code = sqlite3_errcode(db_.get());
        if ((code != SQLITE_READONLY && code != SQLITE_CANTOPEN) ||
            (FileExists(path_ + "-wal") && FileExists(path_ + "-shm"))) {
            throw;
        }
        OpenUri("immutable=1", busy_timeout_ms);
        CheckSqliteSchema(*this);
    }
}

void SqliteConnection::OpenUri(const std::string& parameters, int busy_timeout_ms) {
    Open("file:" + UriPath(path_) + "?" + parameters, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
         busy_timeout_ms, ReaderVfs());
}

// A reader of another user (a check of an earlier pelerin, or another program) may have
// left the log and its index beside the file, owned by it and not to be written by the
// collector, which could then only read the file: every mirror would fail. Once no program
// has the file open, neither holds anything: the index is made again from the log, and a
// reader's log is empty.
void SqliteConnection::ClearReadersLeftovers() {
    const std::string log = path_ + "-wal";
    const std::string index = path_ + "-shm";
    const bool stuck_log = FileExists(log) && !MayWrite(log);
    const bool stuck_index = FileExists(index) && !MayWrite(index);
    if (!stuck_log && !stuck_index) {
        return;
    }
    const std::string stuck = stuck_log ? log : index;
    try {
        if (FileExists(path_) && LockedByAnotherProcess(path_)) {
            throw StoreError("SQLite database " + path_ + ": " + stuck +
                             " may not be written by this user, and another program has the "
                             "database open; the next run that finds it closed removes it");
        }
        if (stuck_log && FileSize(log) > 0) {
            throw StoreError("SQLite database " + path_ + ": " + log +
                                 " holds transactions that this user may not write; give it "
                                 "to the user of the runs (and " +
                                 index + " too)",
                             true);
        }
        pelerin::RemoveFile(index);
        if (stuck_log) {
            pelerin::RemoveFile(log);
        }
    } catch (const FileError& error) {
        throw StoreError("SQLite database " + path_ + ": " + stuck +
                         " may not be written by this user and cannot be removed: " + error.what());
    }
}

void SqliteConnection::Fail(const std::string& what) const {
    const char* message = db_ ? sqlite3_errmsg(db_.get()) : "out of memory";
    throw StoreError("SQLite database " + path_ + ": " + what + ": " + message);
}

void SqliteConnection::Execute(const std::string& sql) {
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail(sql.substr(0, sql.find(' ', sql.find(' ') + 1)));
    }
}

Statement SqliteConnection::Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), static_cast<int>(sql.size()), &statement,
                           nullptr) != SQLITE_OK) {
        Fail("cannot prepare a statement");
    }
    return Statement(statement);
}

bool SqliteConnection::Step(Statement& s) {
    const int code = sqlite3_step(s.get());
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code != SQLITE_DONE) {
        Fail("a statement failed");
    }
    return false;
}

void SqliteConnection::Run(Statement& s) {
    Step(s);
    sqlite3_reset(s.get());
}

void SqliteConnection::BindText(Statement& s, int index, const std::string& text) {
    if (sqlite3_bind_text(s.get(), index, text.data(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK &&
        index <= sqlite3_bind_parameter_count(s.get())) {
        Fail("cannot bind a value");
    }
}

void SqliteConnection::BindColumn(Statement& s, int index, const std::string& cp1252) {
    BindText(s, index, ToColumn(cp1252));
}

void SqliteConnection::BindName(Statement& s, int index, const std::string& name) {
    BindText(s, index, NameColumn(name));
}

void SqliteConnection::BindStaticText(Statement& s, int index, std::string_view text) {
    if (sqlite3_bind_text(s.get(), index, text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC) != SQLITE_OK) {
        Fail("cannot bind a value");
    }
}

void BindInt(Statement& s, int index, const std::optional<int>& value) {
    if (value) {
        sqlite3_bind_int(s.get(), index, *value);
    } else {
        sqlite3_bind_null(s.get(), index);
    }
}

std::string Text(Statement& s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), column));
    return text == nullptr
               ? std::string()
               : std::string(text, static_cast<size_t>(sqlite3_column_bytes(s.get(), column)));
}
std::optional<int> Int(Statement& s, int column) {
    if (sqlite3_column_type(s.get(), column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_int(s.get(), column);
}

}  // namespace pelerin
