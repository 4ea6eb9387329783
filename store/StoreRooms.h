// A station store made of an engine's connection and of its stores by role, each of which
// works through that connection.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "store/LineMover.h"
#include "store/StationStore.h"

namespace pelerin {

struct StoreRooms {
    // Outlives the roles.
    std::unique_ptr<StoreTransactions> connection;
    std::unique_ptr<MirrorStore> mirror;
    std::unique_ptr<ReadingsStore> readings;
    std::unique_ptr<RunStore> runs;
    std::unique_ptr<HealthStore> health;
};

std::unique_ptr<StationStore> JoinRooms(StoreRooms rooms);

// The connection of a store that JoinRooms made.
StoreTransactions& ConnectionOf(StationStore& store);

class SqliteConnection;
class PostgresConnection;

// Each engine's stores by role, working through its connection, which outlives them.
std::unique_ptr<MirrorStore> OpenMirror(SqliteConnection& connection);
std::unique_ptr<MirrorStore> OpenMirror(PostgresConnection& connection);
std::unique_ptr<ReadingsStore> OpenReadings(SqliteConnection& connection);
std::unique_ptr<ReadingsStore> OpenReadings(PostgresConnection& connection);
std::unique_ptr<RunStore> OpenRuns(SqliteConnection& connection);
std::unique_ptr<RunStore> OpenRuns(PostgresConnection& connection);
std::unique_ptr<HealthStore> OpenHealth(SqliteConnection& connection);
std::unique_ptr<HealthStore> OpenHealth(PostgresConnection& connection);

// The store of an engine's rooms. `look_at_schema` is given the connection once the mirror can
// write the rows that an upgrade moves.
template <class Connection, class LookAtSchema>
std::unique_ptr<StationStore> OpenRooms(std::unique_ptr<Connection> connection,
                                        const LookAtSchema& look_at_schema) {
    StoreRooms rooms;
    rooms.mirror = OpenMirror(*connection);
    MirrorStore& mirror = *rooms.mirror;
    look_at_schema(*connection, [&mirror](int64_t group_id, const std::vector<LineRow>& rows) {
        mirror.AddLines(group_id, rows);
    });
    rooms.readings = OpenReadings(*connection);
    rooms.runs = OpenRuns(*connection);
    rooms.health = OpenHealth(*connection);
    rooms.connection = std::move(connection);
    return JoinRooms(std::move(rooms));
}

}  // namespace pelerin
