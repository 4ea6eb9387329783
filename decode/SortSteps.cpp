/*
 * Decodes one record and files its line in the error or RSSI list, or leaves it to the calling
 * sorter, which the returned route tells.
 */
#include "decode/SortSteps.h"

#include "decode/DecodeRecord.h"

namespace pelerin {

RecordRoute ReadAndRoute(TransferReader& transfer_file, int current_year,
                         const SortContext& context, std::string& line) {
    bool date_valid = false;
    DecodeRecord(transfer_file, current_year, line, date_valid);

    SortProgress& progress = context.Progress;
    const int64_t position = transfer_file.Position();
    // With a step size of 1000 and the last step at 0, position 1001 steps and 1000 does not.
    if (position - progress.last_step_position > progress.step_size) {
        context.Callbacks.StepProgress();
        progress.last_step_position = position;
    }

    // Tested before date_valid, which DecodeRecord leaves unset at the end.
    if (line.empty()) {
        return RecordRoute::kEnd;
    }
    if (!date_valid) {
        // With its marker, so the error file shows which lines failed the date.
        context.ErrorList.Add(line);
        return RecordRoute::kErrorList;
    }
    const std::string_view stored = StoredLine(line);
    if (stored.substr(4, 4) == "0000") {
        context.RssiList.Add(stored);
        return RecordRoute::kRssiList;
    }
    return RecordRoute::kStationLine;
}

}  // namespace pelerin
