#include "app/OverviewMode.h"

#include "platform/DirectoryListing.h"
#include "platform/Errors.h"
#include "platform/ExitStatus.h"
#include "platform/FileSystem.h"
#include "report/OverviewPage.h"
#include "store/StoreError.h"

namespace pelerin {

namespace {

int Status(ExitStatus status) {
    return static_cast<int>(status);
}

// A system's chart page lies beside its system file, which by custom holds its year
// directories or stands beside them; the database knows only those.
std::string ChartPageOf(StationStore& store, const std::string& system) {
    for (const std::string& directory : store.Directories(system)) {
        for (const std::string& place : {directory, DirectoryOf(directory)}) {
            const std::string page = AbsolutePath(place + "/" + system + "graf.html");
            if (FileExists(page)) {
                return page;
            }
        }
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
    if (database.engine == DatabaseChoice::Engine::kSqlite && !FileExists(database.target)) {
        std::fprintf(err, "pelerin: no station database %s\n", database.target.c_str());
        return Status(ExitStatus::kDatabase);
    }
    try {
        const std::string out_dir = AbsolutePath(DirectoryOf(out_path));
        std::vector<OverviewSystem> systems;
        {
            const std::unique_ptr<StationStore> store = OpenDatabase(database, "");
            for (const std::string& name : store->Systems()) {
                OverviewSystem system;
                system.name = name;
                const std::string page = ChartPageOf(*store, name);
                if (!page.empty()) {
                    system.chart_link = RelativePath(out_dir, page);
                }
                for (LastReading& last : store->LastReadings(name)) {
                    system.stations.push_back(
                        {std::move(last.station), std::move(last.time), std::move(last.line)});
                }
                systems.push_back(std::move(system));
            }
        }
        SaveFileAtomically(out_path, OverviewPageHtml(systems, clock.Now()));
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
