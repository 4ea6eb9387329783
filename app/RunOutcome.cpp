#include "app/RunOutcome.h"

namespace pelerin {

namespace {

// The order of the statuses when one run meets several failures: what ended the run at
// once, then a file or the line that failed, a logger that never answered, the database
// behind the files, and last a chart page left as it was.
int FailureRank(ExitStatus status, bool of_chart_page) {
    switch (status) {
        case ExitStatus::kInUse:
        case ExitStatus::kBadSystemFile:
        case ExitStatus::kSoftware:
            return 6;
        case ExitStatus::kIoError:
            return of_chart_page ? 2 : 5;
        case ExitStatus::kNoAnswer:
            return 4;
        case ExitStatus::kDatabase:
            return 3;
        default:
            return 1;
    }
}

}  // namespace

void RunOutcome::Note(ExitStatus status, const std::string& what_to_check) {
    if (status != ExitStatus::kStopped) {
        Fail(status, what_to_check);
        return;
    }
    if (status_ == ExitStatus::kCompleted) {
        status_ = status;
        text_ = what_to_check;
    }
}

void RunOutcome::Fail(ExitStatus status, const std::string& what, bool of_chart_page) {
    const int rank = FailureRank(status, of_chart_page);
    // A stop gives way to a failure, as the scheduler must hear of it.
    if (status_ == ExitStatus::kCompleted || status_ == ExitStatus::kStopped) {
        status_ = status;
        text_ = what;
        rank_ = rank;
    } else if (rank > rank_) {
        status_ = status;
        text_ = what + "; before that, " + text_;
        rank_ = rank;
    } else {
        text_ += "; then " + what;
    }
}

void RunOutcome::StopSaying(const std::string& text) {
    Note(ExitStatus::kStopped);
    if (status_ == ExitStatus::kStopped) {
        text_ = text;
    }
}

void RunOutcome::CompleteAs(ExitStatus status, const std::string& text) {
    if (status_ == ExitStatus::kCompleted) {
        status_ = status;
        text_ = text;
    }
}

}  // namespace pelerin
