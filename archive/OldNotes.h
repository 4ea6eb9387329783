// Year notes as earlier versions wrote them: each noted line named by its text, with the year
// that a rule gave each line alone. Such a rule put the lines of a long transfer a year late,
// so the notes are dated again, once, as the transfers that brought their lines date them now.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/KeptTransfers.h"

namespace pelerin {

// Rewrites every note of `dirs` that names lines by their text as stretches of lines, every
// line of a file it speaks of of the year the rule of this version gives it in the transfer
// whose rawdata file keeps it (as KeptTransfers finds them, the run's time from the files'
// time); a line no kept transfer holds keeps the year it had. Returns the notes rewritten.
// Throws FileError.
// Whether a note of `dirs` names lines by their text. Throws FileError.
bool HoldOldNotes(const std::vector<YearDirectory>& dirs);

std::vector<std::string> RedateOldNotes(const std::vector<YearDirectory>& dirs, int64_t margin);

}  // namespace pelerin
