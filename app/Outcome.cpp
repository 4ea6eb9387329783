// The last line of a run on standard error: in English and for the operator, under the run
// log and the messages, which stay as they are.
#include <cerrno>
#include <cstdio>

#include "app/Pelerin.h"
#include "app/StationWatch.h"
#include "archive/FilingJournal.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

namespace pelerin {

namespace {

// Every number but 1 takes the plural, 0 included: "0 lines", "1 line", "2 lines".
std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// A completed run and a stopped one get their words made here, on demand, from what the run filed.
// Every other status gives back the text recorded with it, as PelerinException does with
// ErrorOutcome's answer. Summary reads the clock's ticks when it is called, so ask once the run
// has ended: a later call tells a longer run.
std::string TPelerin::Outcome() const {
    switch (outcome_.Status()) {
        case ExitStatus::kCompleted:
            return Summary();
        case ExitStatus::kStopped:
            return StopOutcome();
        default:
            return outcome_.Text();
    }
}

// Every clause starts with "; " so that the caller can append the whole to its details as it
// stands; a transfer that met nothing gives an empty string. The faults come first, kind by kind,
// then the lines that gave way, then those removed.
std::string TPelerin::ClockClauses(const FiledTransfer& t) {
    std::string text;
    // One clause a kind of fault, naming every station that met it.
    const auto faults = [&](ClockFaultKind kind, const char* head) {
        std::string clause;
        for (const auto& [code, fault] : t.faults) {
            if (fault.kind != kind) {
                continue;
            }
            // The head goes before the first station of this kind and a comma before each later
            // one, so two stations share one clause and one closing advice. A clause still empty
            // after the loop means that no station met the fault, and nothing is added.
            clause += std::string(clause.empty() ? head : ", ") + code;
            if (kind == ClockFaultKind::kAhead) {
                clause += " sent lines up to " + FormatDateTime(fault.at) + " (" +
                          SpanText(WallSeconds(fault.at) - WallSeconds(t.run_time)) +
                          " after the run)";
            } else {
                clause +=
                    " sent " + FormatDateTime(fault.at) + " after " + FormatDateTime(fault.after);
            }
        }
        if (!clause.empty()) {
            text += clause + "; check the logger's clock";
        }
    };
    faults(ClockFaultKind::kAhead, "; the logger's clock runs ahead: ");
    faults(ClockFaultKind::kSetBack, "; the logger's clock was set back: ");
    faults(ClockFaultKind::kJumpedForward, "; the logger's clock jumped forward: ");
    for (const auto& [code, given] : t.gave_way) {
        text += "; " + Count(given.lines, "line", "lines") + " of " + code +
                " filed under a clock fault (" + FormatDateTime(given.first) + " to " +
                FormatDateTime(given.last) + ") gave way to lines of the right time in " +
                given.file + "; the rawdata files keep both";
    }
    // Whether the lines still exist elsewhere hangs on `kept_in`: when it is empty the operator is
    // told that no rawdata file keeps them, instead of being pointed to one.
    for (const auto& [code, gone] : t.removed) {
        text += "; " + Count(gone.lines, "line", "lines") + " of " + code + " (" +
                FormatDateTime(gone.first) + " to " + FormatDateTime(gone.last) +
                ") removed as duplicates or out of order when they moved out to " + gone.file +
                "; " +
                (gone.kept_in.empty() ? "no rawdata file was found that keeps them"
                                      : gone.kept_in + " keeps them");
    }
    return text;
}

// The last entry of `filed_` leads the sentence and the earlier ones follow as interrupted
// transfers, the reverse of the order they were filed in. A run that filed nothing gives an empty
// text.
std::string TPelerin::Summary() const {
    if (filed_.empty()) {
        return "";
    }
    const auto details = [this](const FiledTransfer& t) {
        std::string text =
            std::to_string(t.bytes) + " bytes, " + Count(t.stations, "station", "stations");
        if (t.without_data > 0) {
            text += " (" + std::to_string(t.without_data) + " without data)";
        }
        text += ", " + Count(t.lines, "line", "lines") + " filed";
        // `lines` includes the repeated ones, so 120 lines of which 100 were there before read
        // "120 lines filed (20 new, 100 filed before)". The subtraction is unsigned: `repeated`
        // must never exceed `lines`.
        if (t.repeated > 0) {
            // A transfer fetched again brings back lines filed before: the operator sees how
            // many are really new.
            text += " (" + std::to_string(t.lines - t.repeated) + " new, " +
                    std::to_string(t.repeated) + " filed before)";
        }
        text += ", " + std::to_string(t.refused) + " refused";
        // The error file is named only when something was refused, as is the remarks page below
        // only when there are remarks, so the operator is not sent to look for nothing.
        if (t.refused > 0) {
            text += " (" + t.error_file + ")";
        }
        text += ", " + Count(t.remarks, "remark", "remarks");
        if (t.remarks > 0) {
            text += " (" + SystemName + "rem.html)";
        }
        text += ClockClauses(t);
        return text;
    };
    // The last entry can itself be an interrupted transfer, when a process-only run files it
    // alone; hence the test of `interrupted` in the sentence below.
    const FiledTransfer& own = filed_.back();
    char seconds[32];
    // Ticks are taken as milliseconds: 12345 of them print as "12.3". The span starts with Run, so
    // it includes the filing of an interrupted transfer.
    std::snprintf(seconds, sizeof seconds, "%.1f",
                  static_cast<double>(clock_.TickCount() - start_tick_) / 1000.0);
    std::string text = "run " + own.number + (own.interrupted ? " (an interrupted transfer)" : "") +
                       " done in " + seconds + " s: " + details(own);
    // Stops one short of the end, since the last entry has been told already; with a single
    // transfer the loop does nothing.
    for (size_t i = 0; i + 1 < filed_.size(); ++i) {
        text += "; first the interrupted transfer " + filed_[i].number + ": " + details(filed_[i]);
    }
    if (health_) {
        const std::string silent = SilentStations(*health_);
        if (!silent.empty()) {
            text += "; silent stations: " + silent;
        }
    }
    return text;
}

// Says what became of the data, which depends on two things: whether this run's own transfer was
// filed, and whether there was a logger to acknowledge to. A text recorded with the outcome takes
// precedence over both.
std::string TPelerin::StopOutcome() const {
    // Set by a filing that a second stop ended.
    if (!outcome_.Text().empty()) {
        return outcome_.Text();
    }
    std::string text = "stopped on request";
    // An entry in `filed_` is not enough: it may be the interrupted transfer alone, with the stop
    // coming before this run fetched anything of its own.
    const bool own_filed = !filed_.empty() && !filed_.back().interrupted;
    if (own_filed && ProcessOnly) {
        text += "; the lines sorted before the stop were filed";
    } else if (own_filed) {
        // Run files after a stop only when `acknowledged_` is set, so a fetched transfer that was
        // filed here is one the logger had already been told to forget.
        text += " after the logger was told to forget transfer " + filed_.back().number +
                "; it was filed whole first";
    } else if (ProcessOnly) {
        text += " before anything was filed";
    } else {
        text += " before anything was acknowledged; the logger keeps its data for the next run";
    }
    // Looks at the front, as an interrupted transfer is filed before the run's own. With two
    // entries the text names both, the own one first.
    if (!filed_.empty() && filed_.front().interrupted) {
        text += "; the interrupted transfer " + filed_.front().number + " was filed whole first";
    }
    return text;
}

// Two kinds of error explain themselves whatever the stage; for the others `stage_`,
// `acknowledged_` and `acknowledging_` decide the words. These must still stand as they were when
// the error was thrown, so call this before anything resets them.
std::string TPelerin::ErrorOutcome(const std::exception& error) const {
    const std::string system_file = SystemName + ".bib";
    const std::string record = PendingRecordName(SystemName);
    if (dynamic_cast<const SystemInUse*>(&error) != nullptr) {
        return "another run of " + SystemName + " holds " + system_file +
               ".lock; nothing was touched: try again once it has ended";
    }
    if (dynamic_cast<const ConvertError*>(&error) != nullptr) {
        return system_file +
               " cannot be used as it stands (the line named above); nothing was fetched or "
               "filed";
    }
    const auto* file_error = dynamic_cast<const FileError*>(&error);
    const bool comm_error = dynamic_cast<const ECommError*>(&error) != nullptr;
    // Tells where the data is to be had again. After the acknowledgment only the record leads to
    // it; before it, the number was not used up. TakeInterruptedTransfer sets `acknowledged_` too,
    // so the first wording also serves a transfer taken over from an earlier run.
    const std::string unfiled =
        acknowledged_ ? "the transfer the logger was told to forget is recorded in " + record +
                            ", and the next run files it first once the cause is mended"
                      : "the system file keeps its number, so the next run goes over it again";
    switch (stage_) {
        case Stage::kStarting:
            if (comm_error) {
                return "the serial device " + device_ +
                       " could not be used; check that it is there, that no other program "
                       "holds it and that this user may open it (group dialout)";
            }
            // Asked ahead of the general file error, so that the operator reads the advice this
            // error carries.
            if (const auto* refused = dynamic_cast<const FilingRefused*>(&error)) {
                // Every later run meets the same journal, until the operator decides.
                return "an interrupted filing cannot be put back as " +
                       FilingJournalName(SystemName) +
                       " lists it (named above); nothing was put back, removed, fetched or "
                       "filed: " +
                       refused->Advice();
            }
            if (file_error != nullptr) {
                return "a file or folder of the system could not be read or made (named above); "
                       "nothing was fetched";
            }
            // An error of a kind not listed for its stage leaves the switch here, as in the other
            // stages, and gets the general sentence at the end.
            break;
        case Stage::kFetching:
            // The transfer file bearing its name marks that receiving had begun; otherwise the
            // error came before the transfer and there are no bytes to speak of.
            if (TransferFile.Path() == TransferFileName()) {
                // A negative size, when the file cannot be measured, is told as 0 bytes.
                const long long kept = FileSize(TransferFileName());
                const std::string where = std::to_string(kept < 0 ? 0 : kept) +
                                          " bytes are kept in " + TransferFileName();
                // The state of the acknowledgment is asked before the type of the error. A line
                // error while "O" was going out would otherwise be told as "nothing was
                // acknowledged", which may be untrue by then.
                if (acknowledged_) {
                    return "the line failed after \"O\": " + where + "; " + unfiled;
                }
                // Transfer sets this state just before it saves the record and leaves it before
                // "O" is sent, so an error here means that the logger has been told nothing.
                if (acknowledging_ == Acknowledging::kRecording) {
                    return "the transfer is kept whole (" + where + "), but its record " + record +
                           " could not be written (named above); nothing was acknowledged, so "
                           "the logger keeps its data and the next run fetches it again";
                }
                if (acknowledging_ == Acknowledging::kSendingO) {
                    // "O" may have reached the logger: only the record keeps the data then.
                    return "the line failed while \"O\" was sent: " + where + " and recorded in " +
                           record +
                           "; the next run files it first and fetches again whatever the logger "
                           "kept; check the cable and the logger";
                }
                if (comm_error) {
                    return "the line to the logger failed during the transfer: " + where +
                           ", nothing was acknowledged and the next run fetches them again; "
                           "check the cable and the logger";
                }
                return "the transfer could not be stored whole: " + where +
                       ", nothing was acknowledged, so the logger keeps its data";
            }
            if (comm_error) {
                return "the line to the logger failed before the transfer; nothing was "
                       "acknowledged; check the cable and the logger";
            }
            if (file_error != nullptr) {
                return "the transfer file " + TransferFileName() +
                       " could not be made; nothing was fetched";
            }
            break;
        case Stage::kFiling:
            if (file_error != nullptr) {
                return "filing stopped at a file that could not be read or written (named "
                       "above); " +
                       unfiled;
            }
            break;
        // The filing lies behind the run at this stage, so a failed page is told without the words
        // about data still to be filed.
        case Stage::kFinishing:
            if (file_error != nullptr) {
                return "the data was filed, but a page could not be written (named above)";
            }
            break;
    }
    return "an unexpected error ended the run (above); " + unfiled;
}

}  // namespace pelerin
