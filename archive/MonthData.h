// The station archive: year archives, month files and the continuity checks.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "platform/TextList.h"

namespace pelerin {

class TMonthData {
  public:
    // The clock gives the current year, which lines without a year are read in.
    explicit TMonthData(IClock& clock) : clock_(clock) {}

    // Merges a station's new lines into its year archive, moves every month before the last
    // out to its month file, checks what stays and writes the archive back. `remarks` gets
    // the remarks on the lines that stay; `remarks_present` tells whether there are any.
    // Directories end with "/". Throws FileError; the year archive on disk is then the old.
    void FileStation(std::string data_dir, std::string prev_data_dir, std::string code,
                     uint16_t new_year, uint16_t old_year, TextList& new_lines, TextList& remarks,
                     const bool& year_changed, bool& remarks_present);

    // Moves the lines of WorkList, month by month from the front, to their month files until
    // the month in `last_month` is reached.
    void SplitMonths(std::string first_month, const std::string& last_month,
                     const std::string& code);

    // Clears `remarks` and fills it with the remarks on `lines`; removes duplicates and lines
    // out of time order. The last line is never examined.
    void CheckSequence(TextList& lines, TextList& remarks);

    // Set by FileStation for SplitMonths; WorkList is empty between calls.
    TextList WorkList;
    std::string DataDir;
    std::string PrevDataDir;
    std::string OldYearText;
    std::string NewYearText;
    bool YearChanged = false;

  private:
    std::string MonthFileName(const std::string& month, const std::string& code) const;

    IClock& clock_;
};

}  // namespace pelerin
