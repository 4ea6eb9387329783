/*
 * Builds the station table from the transfer itself: a line's first three characters pick its
 * station, and the first line with a new code creates the entry. The table is emptied first, and
 * lines that ReadAndRoute has already filed never reach it.
 */
#include "decode/Sorters.h"

#include <string>
#include <string_view>

#include "decode/SortSteps.h"

namespace pelerin {

namespace {

void FileDiscoveredStationLine(std::string_view line, const SortContext& context) {
    const std::string_view code = line.substr(0, 3);
    if (!IsStationCode(code)) {
        context.ErrorList.Add(line);
        return;
    }
    TdataList* entry = context.Stations.Find(code);
    if (entry == nullptr) {
        TdataList& created = context.Stations.Append(std::string(code));
        created.Add(line);
        created.LineLength = line.size();
        created.Seen = true;
        return;
    }
    // The first line fixed the length, so a later one with, say, an extra value is an error, as is
    // a repeat of the last line.
    if (entry->RepeatsLastLine(line) || line.size() != entry->LineLength) {
        context.ErrorList.Add(line);
        return;
    }
    entry->Add(line);
}

}  // namespace

void SortFromData(TransferReader& transfer_file, const SortContext& context) {
    context.Stations.Clear();
    // Read once, so a sort running past New Year keeps its starting year.
    const int current_year = context.Clock.Now().year;
    std::string line;
    for (;;) {
        const RecordRoute route = ReadAndRoute(transfer_file, current_year, context, line);
        if (route == RecordRoute::kStationLine) {
            FileDiscoveredStationLine(StoredLine(line), context);
        }
        // Every record pumps, the last one included.
        const bool terminating = context.Callbacks.ProcessMessages();
        if (terminating || context.StopRequested || route == RecordRoute::kEnd) {
            return;
        }
    }
}

}  // namespace pelerin
