/*
 * Opens the PostgreSQL station store by handing a new connection and the schema check to the
 * shared opener, and reads session settings back through that connection.
 */
#include "store/PostgresStore.h"

#include "store/PostgresConnection.h"
#include "store/StoreRooms.h"

namespace pelerin {

std::string ShowSetting(StationStore& store, const std::string& setting) {
    // The cast is to a reference, so a store on another engine throws std::bad_cast.
    return dynamic_cast<PostgresConnection&>(ConnectionOf(store)).Show(setting);
}

std::unique_ptr<StationStore> OpenPostgresStore(const std::string& conninfo, int connect_timeout_s,
                                                int statement_timeout_ms, StoreAccess access) {
    return OpenRooms(std::make_unique<PostgresConnection>(conninfo, connect_timeout_s,
                                                          statement_timeout_ms, access),
                     LookAtPostgresSchema);
}

}  // namespace pelerin
