// The watch over a run: the stations judged after the mirror, and the run history.
#include <cstdio>
#include <filesystem>

#include "app/Pelerin.h"
#include "app/StationWatch.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "report/ChartData.h"
#include "report/RunHistory.h"
#include "store/StoreError.h"
#include "text/Cp1252.h"
#include "watch/Metrics.h"

namespace pelerin {

namespace {

// Windows-1252: \xE5 is the letter aa. A silent station: no data since ...
const char kSilentLog[] = "Tavs m\xE5lestation ";
const char kNoDataSince[] = " : ingen data siden ";

}  // namespace

void TPelerin::JudgeStations(StationStore& store) {
    HealthSettings settings = settings_.watch.health;
    settings.ahead_margin = settings_.clock_margin;
    settings.logger_zone = settings_.watch.logger_zone;
    const DateTime now = clock_.Now();
    const std::string system = SystemKey(SystemName);
    std::vector<std::string> clock_jumped;
    for (const FiledTransfer& filed : filed_) {
        clock_jumped.insert(clock_jumped.end(), filed.clock_jumped.begin(),
                            filed.clock_jumped.end());
    }
    std::vector<StationHealth> stations =
        pelerin::JudgeStations(store, system, LocalSeconds(now), settings, clock_jumped);
    store.Begin(system);
    try {
        store.SaveHealth(system, IsoTimeText(now), stations, settings);
        store.Commit();
    } catch (...) {
        store.Rollback();
        throw;
    }
    // Every silent station, however many: the last line only counts them when they are many.
    for (const StationHealth& station : stations) {
        DateTime last;
        if (station.silent && ReadIsoTime(station.last_time, last)) {
            front_end_.AddLogLine(kSilentLog + station.station + kNoDataSince +
                                  FormatDateTime(last));
        }
    }
    health_ = std::move(stations);
    if (settings_.watch.silent_status && outcome_.Status() == ExitStatus::kCompleted &&
        !SilentStations(*health_).empty()) {
        // Only a completed run: a failure says more, and a stop was asked for.
        outcome_.CompleteAs(ExitStatus::kStationSilent, Summary());
    }
}

RunRecord TPelerin::RunRecordOf() const {
    RunRecord run;
    run.system = SystemKey(SystemName);
    run.data_number = DataNumber;
    run.started = started_;
    run.ended = LocalSeconds(clock_.Now());
    run.exit_status = ExitCode();
    run.last_line = MixedToUtf8(Outcome());
    for (const FiledTransfer& filed : filed_) {
        run.bytes += filed.bytes;
        run.stations += static_cast<int64_t>(filed.stations);
        run.lines_new += static_cast<int64_t>(filed.lines - filed.repeated);
        run.lines_repeated += static_cast<int64_t>(filed.repeated);
        run.refused += static_cast<int64_t>(filed.refused);
        run.remarks += static_cast<int64_t>(filed.remarks);
        run.lines_removed += static_cast<int64_t>(filed.removed_lines);
        run.lines_given_way += static_cast<int64_t>(filed.given_way_lines);
    }
    run.period_seconds = settings_.watch.schedule_period;
    return run;
}

void TPelerin::FinishWatch() {
    // A run that never held its system touched nothing, the figures neither.
    if (!system_lock_.Held()) {
        return;
    }
    if (!settings_.watch.metrics_dir.empty()) {
        // The system file's real place names the file, however the run was started.
        std::error_code unresolved;
        const std::string absolute =
            std::filesystem::canonical(SystemName + ".bib", unresolved).string();
        try {
            WriteMetrics(settings_.watch.metrics_dir,
                         {SystemKey(SystemName), absolute, RunRecordOf(), health_,
                          settings_.watch.logger_zone});
        } catch (const FileError& error) {
            // Like a chart page: the files are filed whatever became of the figures.
            outcome_.Fail(ExitStatus::kIoError,
                          "the figures for Prometheus in " + settings_.watch.metrics_dir +
                              " are left as they were: " + error.what(),
                          /*of_chart_page=*/true);
        }
    }
    if (settings_.database.engine == DatabaseChoice::Engine::kNone) {
        return;
    }
    const RunRecord run = RunRecordOf();
    std::vector<RunRecord> runs;
    try {
        const std::unique_ptr<StationStore> store = OpenDatabase(settings_.database, SystemName);
        store->Begin(run.system);
        try {
            store->AddRun(run);
            store->Commit();
        } catch (...) {
            store->Rollback();
            throw;
        }
        runs = store->Runs(run.system, kSidecarRuns);
    } catch (const StoreError& error) {
        // The database that failed the mirror has been named already.
        if (!mirror_failed_) {
            outcome_.Fail(ExitStatus::kDatabase, "the run history of " +
                                                     DatabaseName(settings_.database, SystemName) +
                                                     " is missing this run: " + error.what());
        }
        return;
    }
    // Every run rewrites it, so a chart page that a failed run left as it was still tells of
    // the runs since.
    const std::string sidecar = RunsScriptName(SystemName);
    try {
        SaveFileAtomically(sidecar,
                           RunsScript(runs, UsualRunInterval(runs), LocalSeconds(clock_.Now())));
    } catch (const FileError& error) {
        outcome_.Fail(
            ExitStatus::kIoError,
            sidecar + ", the runs beside the chart page, is left as it was: " + error.what(),
            /*of_chart_page=*/true);
    }
}

}  // namespace pelerin
