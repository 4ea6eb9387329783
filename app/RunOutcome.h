// The run's exit status and what its last line says of it, as far as its steps decide them.
// Every step writes them here alone, so each failure ranks against those before it.
#pragma once

#include <string>

#include "platform/ExitStatus.h"

namespace pelerin {

class RunOutcome {
  public:
    // A stop, unless a failure came first; any other status is a failure (Fail).
    void Note(ExitStatus status, const std::string& what_to_check = "");
    // A failure: its status becomes the run's when it ranks above what the run has met so
    // far, and the last line names every failure, the weightiest first.
    void Fail(ExitStatus status, const std::string& what, bool of_chart_page = false);
    // A stop that ended a step in words of its own; a failure keeps its words.
    void StopSaying(const std::string& text);
    // A completed run ends with `status` and `text` instead (a silent station); anything else
    // stays as it was.
    void CompleteAs(ExitStatus status, const std::string& text);

    ExitStatus Status() const { return status_; }
    // The failures' words, or a stop's own; empty for a completed run and a plain stop.
    const std::string& Text() const { return text_; }

  private:
    ExitStatus status_ = ExitStatus::kCompleted;
    std::string text_;
    // The rank of the failure that gave the status.
    int rank_ = 0;
};

}  // namespace pelerin
