// Which station database a run mirrors into: none, an SQLite file, or PostgreSQL.
#pragma once

#include <memory>
#include <string>

#include "store/StationStore.h"

namespace pelerin {

struct DatabaseChoice {
    enum class Engine { kNone, kSqlite, kPostgres };
    Engine engine = Engine::kNone;
    // The SQLite file, or the PostgreSQL connection string; empty for the file beside the
    // system file.
    std::string target;
};

// "none"; "postgresql://...", "postgres://..." or libpq's "key=value ..."; "sqlite:PATH".
// False for anything else.
bool ReadDatabaseChoice(const std::string& text, DatabaseChoice& choice);

// The default: SQLite beside the system file.
DatabaseChoice DefaultDatabase();

// The name the rows of a system carry: its system name without a directory.
std::string SystemKey(const std::string& system_name);

// The database named by `choice` for the system `system_name` (which may hold a directory).
// Throws StoreError.
std::unique_ptr<StationStore> OpenDatabase(const DatabaseChoice& choice,
                                           const std::string& system_name,
                                           StoreAccess access = StoreAccess::kWrite);

// The database as the messages name it, never with a password.
std::string DatabaseName(const DatabaseChoice& choice, const std::string& system_name);

}  // namespace pelerin
