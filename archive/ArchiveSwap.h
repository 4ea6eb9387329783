// A rebuilt set of archives put in place of the old one, all of it or none: the filing journal
// lists every change before the first, so a swap cut short is put back by the next run, and
// the old versions are kept, never deleted.
#pragma once

#include <string>
#include <vector>

#include "archive/ArchiveChanges.h"
#include "archive/Replay.h"
#include "archive/SystemDirectories.h"

namespace pelerin {

// Makes the `changes` with the files of `result`. The old version of every file replaced or
// removed is kept in a folder `folder` of its year directory (one of rawdata/ in
// `folder`/rawdata/); a name that a year directory holds already gets "-2", "-3" ... added.
// `journal` is the filing journal's path and `what` the name it gives the swap; `dirs` are the
// system's, where the changes lie. The caller holds them locked. Returns the folders made, each
// ending with "/". Throws FileError, the old set put back as far as it can be (the rest by the
// next run).
std::vector<std::string> SwapIn(const ReplayDisk& result, const std::vector<FileChange>& changes,
                                const std::string& journal, const std::string& what,
                                const std::string& folder, const SystemDirectories& dirs);

}  // namespace pelerin
