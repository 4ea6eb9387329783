/*
 * Reads every system of the station database into memory, then writes them as one HTML page. The
 * database is opened for reading only and closed before the page is made. Each system gets its
 * stations, with health where it was judged, its runs and, if ChartPageOf finds one on disk, a
 * link to its chart page relative to the overview. Wrong usage, store errors and file errors each
 * become a line on `err` and an exit status of their own.
 */
#include "app/OverviewMode.h"

#include <optional>

#include "app/Unreadable.h"
#include "platform/DirectoryListing.h"
#include "platform/Errors.h"
#include "platform/ExitStatus.h"
#include "platform/FileSystem.h"
#include "report/OverviewPage.h"
#include "report/RunHistory.h"
#include "store/StoreError.h"

namespace pelerin {

namespace {

int Status(ExitStatus status) {
    return static_cast<int>(status);
}

// The database names no place on disk (a system directory may move), so a system's chart
// page is looked for beside the overview and in the directories up to two levels below it,
// as in a network's common directory: /srv/maaling/oversigt.html and
// /srv/maaling/nord/nordgraf.html. Deeper lie the data directories, which hold no pages.
std::string ChartPageOf(const std::string& system, const std::string& out_dir) {
    const std::string name = system + "graf.html";
    std::vector<std::string> level = {out_dir};
    // Searches a whole level before going deeper, so a page nearer the overview wins over one of
    // the same name below it. Depth 0 is `out_dir` itself; depth 2 is searched but its
    // subdirectories are not listed.
    for (int depth = 0; depth <= 2 && !level.empty(); ++depth) {
        std::vector<std::string> below;
        for (const std::string& dir : level) {
            if (FileExists(dir + "/" + name)) {
                return dir + "/" + name;
            }
            if (depth < 2) {
                // The try covers one directory, so one that cannot be listed does not keep its
                // neighbours from being searched.
                try {
                    for (const std::string& sub : ListSubdirectories(dir)) {
                        below.push_back(dir + "/" + sub);
                    }
                } catch (const FileError&) {
                    // A directory this user may not list holds no page for the overview.
                }
            }
        }
        level = std::move(below);
    }
    return "";
}

}  // namespace

int RunOverviewMode(const std::string& out_path, const DatabaseChoice& database, IClock& clock,
                    std::FILE* err) {
    if (database.engine == DatabaseChoice::Engine::kNone) {
        std::fputs(
            "pelerin: --overview needs a station database: --database URL or "
            "PELERIN_DATABASE, and not none\n",
            err);
        return Status(ExitStatus::kUsage);
    }
    // Only an SQLite target is a file that can be looked at beforehand, which gives a plainer
    // message than a failed opening; trouble with another engine shows when it is opened.
    const Unreadable file = database.engine == DatabaseChoice::Engine::kSqlite
                                ? DatabaseFileUnreadable(database.target)
                                : Unreadable{};
    if (!file.Readable()) {
        std::fprintf(err, "pelerin: %s\n", file.message.c_str());
        return Status(ExitStatus::kDatabase);
    }
    try {
        // Made absolute once, so that the search for chart pages and the relative links start from
        // the same directory.
        const std::string out_dir = AbsolutePath(DirectoryOf(out_path));
        std::vector<OverviewSystem> systems;
        {
            // The block ends the store's life before the page is written: from there on only the
            // copies in `systems` are needed.
            const std::unique_ptr<StationStore> store =
                OpenDatabase(database, "", StoreAccess::kRead);
            for (const std::string& name : store->Systems()) {
                OverviewSystem system;
                system.name = name;
                const std::string page = ChartPageOf(name, out_dir);
                if (!page.empty()) {
                    system.chart_link = RelativePath(out_dir, page);
                }
                std::optional<HealthSettings> judged_by;
                std::vector<StationHealth> health = store->Health(name, nullptr, &judged_by);
                if (judged_by) {
                    system.logger_zone = judged_by->logger_zone;
                }
                // Readings and health come as two lists and are matched by station code. The
                // readings decide which stations appear: one without a judgment keeps an empty
                // health, and a judgment without a reading is not shown.
                for (LastReading& last : store->LastReadings(name)) {
                    OverviewStation station{std::move(last.station), std::move(last.time),
                                            std::move(last.line), std::nullopt};
                    for (StationHealth& judged : health) {
                        if (judged.station == station.code) {
                            station.health = std::move(judged);
                            break;
                        }
                    }
                    system.stations.push_back(std::move(station));
                }
                system.runs = store->Runs(name, kSidecarRuns);
                // Worked out from the runs just stored, so it must come after them and before
                // `system` is moved away.
                system.usual_interval = UsualRunInterval(system.runs);
                systems.push_back(std::move(system));
            }
        }
        const DateTime now = clock.Now();
        // Nothing is written until every system has been read, so a database error midway leaves
        // an earlier page as it was.
        SaveFileAtomically(out_path, OverviewPageHtml(systems, now, LocalSeconds(now)));
    } catch (const StoreError& error) {
        std::fprintf(err, "pelerin: %s\n", error.what());
        return Status(ExitStatus::kDatabase);
    } catch (const FileError& error) {
        std::fprintf(err, "pelerin: %s\n", error.what());
        return Status(ExitStatus::kIoError);
    }
    return Status(ExitStatus::kCompleted);
}

}  // namespace pelerin
