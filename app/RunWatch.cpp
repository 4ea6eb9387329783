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
    HealthSettings settings = Watch;
    settings.ahead_margin = ClockMargin;
    settings.logger_zone = LoggerZone;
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
    if (SilentStatus && exit_status_ == ExitStatus::kCompleted &&
        !SilentStations(*health_).empty()) {
        // Only a completed run: a failure says more, and a stop was asked for.
        outcome_ = Summary();
        exit_status_ = ExitStatus::kStationSilent;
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
    run.period_seconds = SchedulePeriod;
    return run;
}

void TPelerin::FinishWatch() {
    // A run that never held its system touched nothing, the figures neither.
    if (!system_lock_.Held()) {
        return;
    }
    if (!MetricsDir.empty()) {
        // The system file's real place names the file, however the run was started.
        std::error_code unresolved;
        const std::string absolute =
            std::filesystem::canonical(SystemName + ".bib", unresolved).string();
        try {
            WriteMetrics(MetricsDir,
                         {SystemKey(SystemName), absolute, RunRecordOf(), health_, LoggerZone});
        } catch (const FileError& error) {
            // Like a chart page: the files are filed whatever became of the figures.
            NoteFailure(ExitStatus::kIoError,
                        "the figures for Prometheus in " + MetricsDir +
                            " are left as they were: " + error.what(),
                        /*of_chart_page=*/true);
        }
    }
    if (Database.engine == DatabaseChoice::Engine::kNone) {
        return;
    }
    const RunRecord run = RunRecordOf();
    std::vector<RunRecord> runs;
    try {
        const std::unique_ptr<StationStore> store = OpenDatabase(Database, SystemName);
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
            NoteFailure(ExitStatus::kDatabase, "the run history of " +
                                                   DatabaseName(Database, SystemName) +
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
        NoteFailure(
            ExitStatus::kIoError,
            sidecar + ", the runs beside the chart page, is left as it was: " + error.what(),
            /*of_chart_page=*/true);
    }
}

}  // namespace pelerin
