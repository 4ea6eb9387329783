/*
 * Presents an engine's connection and its four role stores as one StationStore. Transaction calls
 * go to the connection and all other calls to the role that owns them, unchanged, so the behaviour
 * and the errors are those of the engine's own classes. Since the roles work through that same
 * connection, what they write between Begin and Commit belongs to one transaction. The joined
 * store owns all five objects and lets the roles go before the connection.
 */
#include "store/StoreRooms.h"

#include <utility>

namespace pelerin {

namespace {

class JoinedStore final : public StationStore {
  public:
    // StoreRooms holds unique pointers, so it can only be moved in. The calls below use the
    // pointers without a check, so all five must be set, as OpenRooms sets them.
    explicit JoinedStore(StoreRooms rooms) : rooms_(std::move(rooms)) {}
    // The body runs before `rooms_` itself is destroyed, so the connection is still there while
    // each role gives up its statements.
    ~JoinedStore() override {
        // The roles hold statements of the connection.
        rooms_.mirror.reset();
        rooms_.readings.reset();
        rooms_.runs.reset();
        rooms_.health.reset();
    }

    void Begin(const std::string& system) override { rooms_.connection->Begin(system); }
    void Commit() override { rooms_.connection->Commit(); }
    void Rollback() noexcept override { rooms_.connection->Rollback(); }

    std::vector<std::string> Directories(const std::string& system) override {
        return rooms_.mirror->Directories(system);
    }
    void AddDirectory(const std::string& system, const std::string& path) override {
        rooms_.mirror->AddDirectory(system, path);
    }
    std::vector<StoredFile> Files(const std::string& system) override {
        return rooms_.mirror->Files(system);
    }
    int64_t AddFile(const std::string& system, const StoredFile& file) override {
        return rooms_.mirror->AddFile(system, file);
    }
    void UpdateFile(const StoredFile& file) override { rooms_.mirror->UpdateFile(file); }
    void RemoveFile(int64_t id) override { rooms_.mirror->RemoveFile(id); }
    int64_t Group(const std::string& system, const std::string& directory,
                  const std::string& station) override {
        return rooms_.mirror->Group(system, directory, station);
    }
    std::vector<StoredLine> Lines(int64_t group_id) override {
        return rooms_.mirror->Lines(group_id);
    }
    void AddLines(int64_t group_id, const std::vector<LineRow>& rows) override {
        rooms_.mirror->AddLines(group_id, rows);
    }
    void RemoveLines(int64_t group_id, const std::vector<StoredLine>& rows) override {
        rooms_.mirror->RemoveLines(group_id, rows);
    }

    int HighestValueColumn(const ReadingsQuery& query) override {
        return rooms_.readings->HighestValueColumn(query);
    }
    void ForEachReading(const ReadingsQuery& query,
                        const std::function<void(const Reading&)>& take) override {
        rooms_.readings->ForEachReading(query, take);
    }
    std::vector<std::string> Systems() override { return rooms_.readings->Systems(); }
    std::vector<LastReading> LastReadings(const std::string& system) override {
        return rooms_.readings->LastReadings(system);
    }

    void AddRun(const RunRecord& run) override { rooms_.runs->AddRun(run); }
    std::vector<RunRecord> Runs(const std::string& system, int limit) override {
        return rooms_.runs->Runs(system, limit);
    }

    void SaveHealth(const std::string& system, const std::string& judged_at,
                    const std::vector<StationHealth>& stations,
                    const HealthSettings& settings) override {
        rooms_.health->SaveHealth(system, judged_at, stations, settings);
    }
    std::vector<StationHealth> Health(const std::string& system, std::string* judged_at,
                                      std::optional<HealthSettings>* settings) override {
        return rooms_.health->Health(system, judged_at, settings);
    }

    // Not in the StationStore interface; ConnectionOf reaches it through the concrete type. The
    // store keeps ownership.
    StoreTransactions& Connection() { return *rooms_.connection; }

  private:
    StoreRooms rooms_;
};

}  // namespace

std::unique_ptr<StationStore> JoinRooms(StoreRooms rooms) {
    return std::make_unique<JoinedStore>(std::move(rooms));
}

// The cast is to a reference, so a StationStore of another class ends in std::bad_cast, not in a
// null result. The reference returned is valid only as long as `store` lives.
StoreTransactions& ConnectionOf(StationStore& store) {
    return dynamic_cast<JoinedStore&>(store).Connection();
}

}  // namespace pelerin
