// pelerin --sync SYSTEM and pelerin --export SYSTEM: the station database on demand.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "store/Database.h"
#include "store/Mirror.h"
#include "text/TextList.h"

namespace pelerin {

// Brings the database into line with every year archive and month file of the year directories
// beside `data_dir` and of those the system's runs left owed, reading every file, and then
// clears what they owed; the caller holds the system's lock. Throws StoreError, and FileError
// for a file that cannot be read.
MirrorCounts MirrorEveryYear(const std::string& system_name, const std::string& data_dir,
                             const DatabaseChoice& database);

// Loads the system file; false, once `err` was told, when its line 1 names no data directory.
// Throws FileError.
bool LoadSystemFile(const std::string& system_file, std::FILE* err, TextList& lines);

// What the modes say on `out` while they wait for a data directory another run is filing into.
std::function<void(const std::string&)> WaitingFor(std::FILE* out);

// "pelerin: N files read, N rows added, N rows removed".
void PrintMirrorCounts(std::FILE* out, const MirrorCounts& counts);

// Brings the database into line with every year archive and month file of the system's year
// directories, those beside its data directory included, reading every file. Holds the run
// lock of the system meanwhile. Returns the exit status.
int RunSyncMode(const std::string& system_name, const DatabaseChoice& database, std::FILE* out,
                std::FILE* err);

struct ExportRequest {
    std::string system_name;
    std::string station;
    std::string from;  // "YYYY-MM-DD", optionally with " HH:MM" or " HH:MM:SS" (or "T")
    std::string to;    // the same; a date alone takes in the whole day
};

// Writes the readings as CSV: a header, then one row per reading in the order of station and
// time. Returns the exit status.
int RunExportMode(const ExportRequest& request, const DatabaseChoice& database, std::FILE* out,
                  std::FILE* err);

// "2026-03-14" or "2026-03-14 09:30[:00]" as "2026-03-14 09:30:00"; `end_of` takes a date
// alone to the first second after it, a date-time to the second after it. False for anything
// else.
bool ReadExportBound(const std::string& text, bool end_of, std::string& bound);

}  // namespace pelerin
