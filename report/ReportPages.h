// The report page and the remarks page of a run: built up during the run, closed and saved
// at its end. Lines are Windows-1252 and written as they are.
#pragma once

#include <string>

#include "text/TextList.h"

namespace pelerin {

class ReportPages {
  public:
    void AddHeaders(const std::string& system_name);
    bool HasHeaders() const { return !report_lines_.Empty(); }
    // The three red lines that tell of data files about to be overwritten.
    void AddOverwriteWarning();
    void AddReportLine(const std::string& text);
    void AddRemarkLine(const std::string& text);
    // Adds the closing lines and saves "<name>.html", then "<name>rem.html". Throws FileError.
    void CloseAndSave(const std::string& system_name);

    bool RemarksAdded() const { return remarks_added_; }

  private:
    TextList report_lines_;
    TextList remark_lines_;
    bool remarks_added_ = false;
};

}  // namespace pelerin
