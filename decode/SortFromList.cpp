#include "decode/Sorters.h"

#include <string>
#include <string_view>

#include "decode/SortSteps.h"

namespace pelerin {

namespace {

// The station list is the system file from its seventh line on.
constexpr size_t kFirstStationLine = 6;

// The code names the station's files; one that would name another directory is no station.
bool NamesAFile(std::string_view code) {
    return code.find('/') == std::string_view::npos && code.find('\0') == std::string_view::npos;
}

void FileConfiguredStationLine(std::string_view line, const SortContext& context) {
    const std::string_view code = line.substr(0, 3);
    TdataList* entry = NamesAFile(code) ? context.Stations.Find(code) : nullptr;
    if (entry == nullptr) {
        context.ErrorList.Add(line);
        return;
    }
    if (!entry->Seen) {
        entry->Seen = true;
        entry->LineLength = line.size();
    }
    if (!entry->RepeatsLastLine(line) && line.size() == entry->LineLength) {
        entry->Add(line);
    } else {
        context.ErrorList.Add(line);
    }
}

}  // namespace

void SortFromList(TransferReader& transfer_file, const SortContext& context) {
    context.Stations.Clear();
    const auto& system_lines = context.SystemLines.Lines();
    for (size_t i = kFirstStationLine; i < system_lines.size(); ++i) {
        context.Stations.Append(system_lines[i]);
    }

    const int current_year = context.Clock.Now().year;
    std::string line;
    for (;;) {
        const RecordRoute route = ReadAndRoute(transfer_file, current_year, context, line);
        if (route == RecordRoute::kStationLine) {
            FileConfiguredStationLine(StoredLine(line), context);
            // Only records that reached a station pump messages.
            if (context.Callbacks.ProcessMessages()) {
                return;
            }
        }
        if (context.StopRequested || route == RecordRoute::kEnd) {
            return;
        }
    }
}

}  // namespace pelerin
