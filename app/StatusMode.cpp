#include "app/StatusMode.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/StationWatch.h"
#include "app/Unreadable.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "report/ChartData.h"
#include "store/StoreError.h"
#include "watch/Duration.h"
#include "watch/Status.h"

namespace pelerin {

namespace {

// A history this long holds a scheduled run among many by hand, and is read in no time.
constexpr int kRunsRead = 50;

// Each station's age and completeness taken again at `now` as the last run took them (by the
// defaults where a pelerin of an earlier schema stored nothing), so a check between runs sees a
// station fall silent before the next run and counts its last day up to the check; its flat
// values and its clock's faults are the last run's, as the metrics and the pages show them.
std::vector<StationHealth> StationsNow(StationStore& store, const std::string& system, int64_t now,
                                       const HealthSettings& settings,
                                       std::vector<StationHealth> stored) {
    std::vector<StationHealth> stations;
    for (const LastReading& last : store.LastReadings(system)) {
        const auto judged = std::find_if(stored.begin(), stored.end(), [&](const auto& health) {
            return health.station == last.station;
        });
        StationHealth station;
        if (judged != stored.end()) {
            station = std::move(*judged);
            stored.erase(judged);
        }
        const StationHealth at_now = JudgeStationAt(store, system, last, now, settings);
        station.station = at_now.station;
        station.last_time = at_now.last_time;
        station.age_seconds = at_now.age_seconds;
        station.spacing_seconds = at_now.spacing_seconds;
        station.completeness = at_now.completeness;
        station.silent = at_now.silent;
        stations.push_back(std::move(station));
    }
    // A station the last run judged that has no dated line left.
    for (StationHealth& health : stored) {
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
    // The check's own setting, else the silent limit of the run that judged the stations.
    if (request.warning.empty() && !request.silent_after.empty() &&
        !ReadDuration(request.silent_after, limits.warning)) {
        return unknown("PELERIN_SILENT_AFTER=" + request.silent_after +
                       " is no duration such as 6h");
    }
    if ((!request.warning.empty() && !ReadDuration(request.warning, limits.warning)) ||
        (!request.critical.empty() && !ReadDuration(request.critical, limits.critical))) {
        return unknown("--warning and --critical take a duration such as 6h");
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
        std::optional<HealthSettings> judged_by;
        std::vector<StationHealth> stored = store->Health(system, nullptr, &judged_by);
        const HealthSettings settings = judged_by.value_or(HealthSettings{});
        if (judged_by && request.warning.empty() && request.silent_after.empty()) {
            input.limits.warning = judged_by->silent_after;
        }
        input.stations = StationsNow(*store, system, request.now, settings, std::move(stored));
        input.runs = store->Runs(system, kRunsRead);
    } catch (const StoreError& error) {
        return unknown(error.what());
    }
    if (request.critical.empty() && input.limits.warning > input.limits.critical) {
        // A system that calls a station silent only after days: CRITICAL with it.
        input.limits.critical = input.limits.warning;
    }
    if (input.limits.warning > input.limits.critical) {
        return unknown("the warning age " + DurationText(input.limits.warning) +
                       " is longer than the critical age " + DurationText(input.limits.critical));
    }
    if (input.stations.empty()) {
        return unknown("the station database " + name + " holds no station of " + system);
    }
    return Report(JudgeStatus(input), out);
}

}  // namespace pelerin
