// A sorter with everything it works with, for the sorters' tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "decode/Sorters.h"
#include "support/Lines.h"
#include "support/RecordingFrontEnd.h"
#include "support/TestClock.h"
#include "unit/decode/DecodeSupport.h"

namespace pelerin {

enum class Sorter { kFromData, kFromList };

inline const char* SorterName(Sorter sorter) {
    return sorter == Sorter::kFromData ? "SortFromData" : "SortFromList";
}

// Remembers the byte position at every progress step.
class StepPositionFrontEnd : public RecordingFrontEnd {
  public:
    void StepProgress() override {
        RecordingFrontEnd::StepProgress();
        step_positions.push_back(reader != nullptr ? reader->Position() : -1);
    }
    const TransferReader* reader = nullptr;
    std::vector<int64_t> step_positions;
};

struct SortRig {
    // System-file lines 1 to 6 and then the station list.
    explicit SortRig(std::vector<std::string> station_list = {"K01", "K02"}) {
        for (int i = 1; i <= 6; ++i) {
            SystemLines.Add("line " + std::to_string(i));
        }
        for (auto& station : station_list) {
            SystemLines.Add(std::move(station));
        }
    }

    SortContext Context() {
        // Pumps straight into the recording front end, so every pump is seen.
        SortCallbacks callbacks{[this] {
                                    Calls += 's';
                                    front_end.StepProgress();
                                },
                                [this] {
                                    Calls += 'p';
                                    return front_end.PumpMessages();
                                }};
        return {StopRequested, std::move(callbacks), clock,   ErrorList, RssiList,
                Stations,      SystemLines,          Progress};
    }

    // Sorts the bytes as the processing pass would: progress set from the file size.
    void Run(Sorter sorter, const std::string& bytes) {
        TransferReader reader = ReaderOf(bytes);
        front_end.reader = &reader;
        Progress.step_size = static_cast<int64_t>(bytes.size()) / 100;
        Progress.last_step_position = 0;
        if (sorter == Sorter::kFromData) {
            SortFromData(reader, Context());
        } else {
            SortFromList(reader, Context());
        }
        front_end.reader = nullptr;
    }

    // Station code and stored lines, in table order.
    std::vector<std::pair<std::string, std::vector<std::string>>> Table() const {
        std::vector<std::pair<std::string, std::vector<std::string>>> table;
        for (size_t i = 0; i < Stations.Count(); ++i) {
            table.emplace_back(Stations[i].StationCode, Texts(Stations[i]));
        }
        return table;
    }

    size_t SortedLines() const {
        size_t total = ErrorList.Count() + RssiList.Count();
        for (size_t i = 0; i < Stations.Count(); ++i) {
            total += Stations[i].Count();
        }
        return total;
    }

    bool StopRequested = false;
    StepPositionFrontEnd front_end;
    TestClock clock{{2006, 3, 14, 9, 30, 0}};
    LineList ErrorList;
    LineList RssiList;
    StationTable Stations;
    TextList SystemLines;
    SortProgress Progress;
    // The sorter's calls back in order: s for a step of the bar, p for a pump.
    std::string Calls;
};

}  // namespace pelerin
