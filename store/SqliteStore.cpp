#include "store/SqliteStore.h"

#include <utility>

#include "store/SqliteConnection.h"
#include "store/SqliteRoles.h"
#include "store/StoreRooms.h"

namespace pelerin {

std::unique_ptr<StationStore> OpenSqliteStore(const std::string& path, int busy_timeout_ms,
                                              StoreAccess access) {
    auto connection = std::make_unique<SqliteConnection>(path, busy_timeout_ms, access);
    StoreRooms rooms;
    rooms.mirror = OpenSqliteMirror(*connection);
    if (access == StoreAccess::kWrite) {
        MirrorStore& mirror = *rooms.mirror;
        MakeSqliteSchema(*connection,
                         [&mirror](int64_t group_id, const std::vector<LineRow>& rows) {
                             mirror.AddLines(group_id, rows);
                         });
    }
    rooms.readings = OpenSqliteReadings(*connection);
    rooms.runs = OpenSqliteRuns(*connection);
    rooms.health = OpenSqliteHealth(*connection);
    rooms.connection = std::move(connection);
    return JoinRooms(std::move(rooms));
}

}  // namespace pelerin
