/*
 * Opens the connection and leaves the assembly to OpenRooms, which calls the lambda here after the
 * mirror role exists and before the other roles are opened, so none of those meets a file without
 * its schema.
 */
#include "store/SqliteStore.h"

#include "store/SqliteConnection.h"
#include "store/StoreRooms.h"

namespace pelerin {

std::unique_ptr<StationStore> OpenSqliteStore(const std::string& path, int busy_timeout_ms,
                                              StoreAccess access) {
    return OpenRooms(std::make_unique<SqliteConnection>(path, busy_timeout_ms, access),
                     [access](SqliteConnection& connection, const LineMover::AddLines& add_lines) {
                         // A reader's connection looked at the schema as it opened.
                         if (access == StoreAccess::kWrite) {
                             // `add_lines` writes through the mirror role on this same connection.
                             MakeSqliteSchema(connection, add_lines);
                         }
                     });
}

}  // namespace pelerin
