#include "store/PostgresStore.h"

#include <utility>

#include "store/PostgresConnection.h"
#include "store/PostgresRoles.h"
#include "store/StoreRooms.h"

namespace pelerin {

std::string ShowSetting(StationStore& store, const std::string& setting) {
    return dynamic_cast<PostgresConnection&>(ConnectionOf(store)).Show(setting);
}

std::unique_ptr<StationStore> OpenPostgresStore(const std::string& conninfo, int connect_timeout_s,
                                                int statement_timeout_ms, StoreAccess access) {
    auto connection = std::make_unique<PostgresConnection>(conninfo, connect_timeout_s,
                                                           statement_timeout_ms, access);
    StoreRooms rooms;
    rooms.mirror = OpenPostgresMirror(*connection);
    MirrorStore& mirror = *rooms.mirror;
    LookAtPostgresSchema(*connection,
                         [&mirror](int64_t group_id, const std::vector<LineRow>& rows) {
                             mirror.AddLines(group_id, rows);
                         });
    rooms.readings = OpenPostgresReadings(*connection);
    rooms.runs = OpenPostgresRuns(*connection);
    rooms.health = OpenPostgresHealth(*connection);
    rooms.connection = std::move(connection);
    return JoinRooms(std::move(rooms));
}

}  // namespace pelerin
