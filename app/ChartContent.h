// What the chart page shows, read from the station database for the stations of a run.
#pragma once

#include <cstdint>
#include <string>

#include "app/RunTally.h"
#include "platform/Clock.h"
#include "report/ChartPage.h"
#include "store/StationStore.h"

namespace pelerin {

// The run's stations in the order it met them, then the others the database holds for
// `system`, each with its readings over the days up to its last line and its health as the
// database holds it, and the system's latest runs. `run_started` and `written` are the run's
// start and the page's time, in Unix seconds. Throws StoreError.
ChartPageContent ReadChartContent(StationStore& store, const std::string& system,
                                  const RunTally& tally, const DateTime& now, int64_t run_started,
                                  int64_t written);

}  // namespace pelerin
