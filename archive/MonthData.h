// The station archive: year archives, month files and the continuity checks.
#pragma once

#include <string>

#include "archive/FilingPlace.h"
#include "platform/Clock.h"
#include "text/LineList.h"

namespace pelerin {

class TMonthData {
  public:
    // The clock gives the current year, which lines without a year are read in.
    explicit TMonthData(IClock& clock) : clock_(clock) {}

    // Merges a station's new lines into its year archive, moves every month before the last
    // out to its month file, checks what stays and writes the archive back. `remarks` gets
    // the remarks on the lines that stay. Throws FileError; a file on disk is then old or
    // new, never torn.
    void FileStation(const FilingPlace& place, const std::string& code, LineList& new_lines,
                     LineList& remarks);

    // Moves the lines of `work_list`, month by month from the front, to their month files
    // until the month in `last_month` is reached. A month file that exists is merged into.
    void SplitMonths(const FilingPlace& place, LineList& work_list, std::string first_month,
                     const std::string& last_month, const std::string& code);

    // Clears `remarks` and fills it with the remarks on `lines`; removes duplicates and lines
    // out of time order. The last line is never examined.
    void CheckSequence(LineList& lines, LineList& remarks);

  private:
    IClock& clock_;
};

// The remarks of a filed station are to be shown.
inline bool RemarksPresent(const LineList& remarks) {
    return !remarks.Empty();
}

}  // namespace pelerin
