// The disks a power cut can leave, built from the record of a run's calls on files under a
// strict model of what reaches the disk:
// - a file's bytes survive as they stood at its last fsync or fdatasync; what was written since
//   may reach the disk or not;
// - a new, renamed or removed directory entry (a create, a rename, a link, an unlink, a mkdir,
//   an rmdir) survives only once its directory was flushed (for a rename, both directories);
// - between two flushes, each operation that is not yet durable may be lost on its own.
// Every moment of the record is a moment a cut could strike. A disk possible at a moment is also
// possible at the next flush, which can only add operations to choose from, so the cuts are
// taken just before each flush and at the end.
//
// The choices are bounded: of the k operations still in doubt at a cut (consecutive writes to
// one file count as one), every subset when k is at most `exhaustive_up_to`; otherwise each
// prefix in the record's order (the k+1 disks a killed process leaves, whose page cache
// survives), and each one lost alone while all the others reach the disk.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "CallRecord.h"

namespace pelerin::powercut {

struct Node {
    bool directory = false;
    std::string bytes;                   // of a file
    std::map<std::string, int> entries;  // of a directory: name, node
};

// Node 0 is the recorded directory.
using Disk = std::vector<Node>;

// The files and directories under `root` as they stand, all taken as durable.
Disk ReadDisk(const std::string& root);

// Writes the files and directories reachable in `disk` into the empty directory `target`.
// Files whose names end in one of `left_out` are not written.
void WriteDisk(const Disk& disk, const std::string& target,
               const std::vector<std::string>& left_out = {});

// A disk as text, to tell disks apart.
std::string Fingerprint(const Disk& disk);

struct CrashState {
    size_t moment = 0;         // calls of the record that had returned
    bool told_logger = false;  // an "O" had gone out
    std::string choice;        // which operations in doubt reached the disk, for the messages
    Disk disk;
};

struct Bounds {
    size_t exhaustive_up_to = 4;
    // The first call that counts as a moment to cut at; earlier cuts are not tried.
    size_t from_call = 0;
};

class Recording {
  public:
    Recording(Disk before, const std::vector<Call>& calls);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The distinct disks over every moment, with the first moment and choice that gave each.
    std::vector<CrashState> States(const Bounds& bounds) const;

    // The first call on a path that holds `name`, or the number of calls.
    size_t FirstCallOn(const std::string& name) const;
    size_t Calls() const { return calls_.size(); }

  private:
    struct Effect;
    Disk Apply(size_t moment, const std::vector<size_t>& chosen) const;

    Disk before_;
    std::vector<Call> calls_;
    std::vector<Effect> effects_;
    std::vector<bool> directories_;  // of every node, those the run made included
};

}  // namespace pelerin::powercut
