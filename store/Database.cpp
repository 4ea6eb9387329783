#include "store/Database.h"

#include "store/PostgresStore.h"
#include "store/Secrets.h"
#include "store/SqliteStore.h"
#include "store/StoreError.h"
#include "text/TextParts.h"

namespace pelerin {

bool ReadDatabaseChoice(const std::string& text, DatabaseChoice& choice) {
    if (text == "none") {
        choice = {DatabaseChoice::Engine::kNone, ""};
    } else if (StartsWith(text, "postgresql://") || StartsWith(text, "postgres://") ||
               text.find('=') != std::string::npos) {
        choice = {DatabaseChoice::Engine::kPostgres, text};
    } else if (StartsWith(text, "sqlite:") && text.size() > 7) {
        // "sqlite:" is 7 characters, so "sqlite:a.db" gives "a.db". A bare "sqlite:" is refused,
        // which leaves the empty target to DefaultDatabase.
        choice = {DatabaseChoice::Engine::kSqlite, text.substr(7)};
    } else {
        return false;
    }
    return true;
}

DatabaseChoice DefaultDatabase() {
    return {DatabaseChoice::Engine::kSqlite, ""};
}

std::string SystemKey(const std::string& system_name) {
    const size_t slash = system_name.find_last_of('/');
    return slash == std::string::npos ? system_name : system_name.substr(slash + 1);
}

std::string DatabaseName(const DatabaseChoice& choice, const std::string& system_name) {
    switch (choice.engine) {
        case DatabaseChoice::Engine::kSqlite:
            // The directory stays in the name, unlike in SystemKey: "data/X" gives
            // "data/X.sqlite".
            return choice.target.empty() ? system_name + ".sqlite" : choice.target;
        case DatabaseChoice::Engine::kPostgres:
            return WithoutPassword(choice.target);
        case DatabaseChoice::Engine::kNone:
            break;
    }
    return "none";
}

std::unique_ptr<StationStore> OpenDatabase(const DatabaseChoice& choice,
                                           const std::string& system_name, StoreAccess access) {
    switch (choice.engine) {
        case DatabaseChoice::Engine::kSqlite:
            return OpenSqliteStore(DatabaseName(choice, system_name), 5000, access);
        case DatabaseChoice::Engine::kPostgres:
            // The target itself goes in here, since DatabaseName has taken the password out.
            return OpenPostgresStore(choice.target, 10, 60000, access);
        case DatabaseChoice::Engine::kNone:
            break;
    }
    // Choosing no database ends here, not in a null store.
    throw StoreError("no station database is chosen");
}

}  // namespace pelerin
