// The chart page after a run that filed: the stations of the run and of the database.
#include "app/ChartContent.h"
#include "app/Pelerin.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "store/StoreError.h"

namespace pelerin {

void TPelerin::WriteChartPage() {
    const std::string page = SystemName + "graf.html";
    // A run that filed nothing has nothing new to show.
    if (!Tally.Filed()) {
        return;
    }
    if (settings_.database.engine == DatabaseChoice::Engine::kNone) {
        front_end_.AddNotice(
            "pelerin: no chart page: the station database is turned off (--database none)");
        return;
    }
    if (!mirrored_) {
        // A database that failed is the run's last line already, and the page goes with it.
        if (!mirror_failed_) {
            front_end_.AddNotice("pelerin: " + page +
                                 " is left as it was: the run stopped before the station "
                                 "database was brought into line");
        }
        return;
    }
    // An error outranks a stop, as in PelerinException; the files are filed either way.
    try {
        const std::unique_ptr<StationStore> store = OpenDatabase(settings_.database, SystemName);
        ChartPageContent content =
            ReadChartContent(*store, SystemKey(SystemName), Tally, clock_.Now(), started_,
                             LocalSeconds(clock_.Now()));
        content.ahead_margin = settings_.clock_margin;
        content.logger_zone = settings_.watch.logger_zone;
        CopyChartLibrary(PELERIN_CHART_LIBRARY_DIR, DirectoryOf(page));
        SaveFileAtomically(page, ChartPageHtml(content));
    } catch (const StoreError& error) {
        outcome_.Fail(ExitStatus::kDatabase,
                      "the files are filed; " + page + " is left as it was: " + error.what());
    } catch (const FileError& error) {
        outcome_.Fail(ExitStatus::kIoError,
                      "the files are filed; " + page + " is left as it was: " + error.what(),
                      /*of_chart_page=*/true);
    }
}

}  // namespace pelerin
