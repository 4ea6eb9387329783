// A station store made of an engine's connection and of its stores by role, each of which
// works through that connection.
#pragma once

#include <memory>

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

}  // namespace pelerin
