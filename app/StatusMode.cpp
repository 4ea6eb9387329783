#include "app/StatusMode.h"

#include <map>
#include <memory>
#include <vector>

#include "app/Unreadable.h"
#include "platform/Clock.h"
#include "report/ChartData.h"
#include "store/StoreError.h"
#include "watch/Duration.h"
#include "watch/Status.h"

namespace pelerin {

namespace {

// A history this long gives a steady median of the runs' spacing and is read in no time.
constexpr int kRunsRead = 50;

// The stations with their health as the last run stored it, their last lines' ages taken
// again at `now_wall`: a check between runs sees a station fall silent before the next run.
std::vector<StationHealth> StationsNow(StationStore& store, const std::string& system,
                                       int64_t now_wall) {
    std::map<std::string, StationHealth> stored;
    for (StationHealth& health : store.Health(system)) {
        stored[health.station] = std::move(health);
    }
    std::vector<StationHealth> stations;
    for (const LastReading& last : store.LastReadings(system)) {
        StationHealth station = stored[last.station];
        stored.erase(last.station);
        station.station = last.station;
        station.last_time.clear();
        DateTime time;
        if (ReadIsoTime(last.time, time)) {
            station.last_time = last.time;
            station.age_seconds = now_wall - WallSeconds(time);
        }
        stations.push_back(std::move(station));
    }
    // A station the last run judged that has no dated line left.
    for (auto& [code, health] : stored) {
        health.last_time.clear();
        stations.push_back(std::move(health));
    }
    return stations;
}

int Report(const StatusReport& report, std::FILE* out) {
    std::fputs(report.output.c_str(), out);
    std::fflush(out);
    return static_cast<int>(report.level);
}

}  // namespace

int RunStatusMode(const StatusRequest& request, const DatabaseChoice& database, std::FILE* out) {
    const std::string system = SystemKey(request.system_name);
    const auto unknown = [&](const std::string& why) {
        return Report(UnknownStatus(system, why), out);
    };
    StatusLimits limits;
    // The system's own setting, unless the check gives its own.
    if (request.warning.empty() && !request.silent_after.empty() &&
        !ReadDuration(request.silent_after, limits.warning)) {
        return unknown("PELERIN_SILENT_AFTER=" + request.silent_after +
                       " is no duration such as 6h");
    }
    if ((!request.warning.empty() && !ReadDuration(request.warning, limits.warning)) ||
        (!request.critical.empty() && !ReadDuration(request.critical, limits.critical))) {
        return unknown("--warning and --critical take a duration such as 6h");
    }
    if (request.critical.empty() && limits.warning > limits.critical) {
        // A system that calls a station silent only after days: CRITICAL with it.
        limits.critical = limits.warning;
    }
    if (limits.warning > limits.critical) {
        return unknown("the warning age " + DurationText(limits.warning) +
                       " is longer than the critical age " + DurationText(limits.critical));
    }
    if (database.engine == DatabaseChoice::Engine::kNone) {
        return unknown("--status reads the station database, and --database is none");
    }
    const Unreadable system_file = SystemFileUnreadable(request.system_name + ".bib");
    if (!system_file.Readable()) {
        return unknown(system_file.message);
    }
    const std::string name = DatabaseName(database, request.system_name);
    if (database.engine == DatabaseChoice::Engine::kSqlite) {
        const Unreadable file = DatabaseFileUnreadable(name);
        if (!file.Readable()) {
            return unknown(file.message);
        }
    }
    StatusInput input;
    input.system = system;
    input.now = request.now;
    input.limits = limits;
    try {
        const std::unique_ptr<StationStore> store =
            OpenDatabase(database, request.system_name, StoreAccess::kRead);
        input.stations = StationsNow(*store, system, WallSeconds(LocalDateTime(request.now)));
        input.runs = store->Runs(system, kRunsRead);
    } catch (const StoreError& error) {
        return unknown(error.what());
    }
    if (input.stations.empty()) {
        return unknown("the station database " + name + " holds no station of " + system);
    }
    return Report(JudgeStatus(input), out);
}

}  // namespace pelerin
