// Runs recorded through the preloaded shim, and the disks a power cut could leave of them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CrashStates.h"
#include "store_support.h"
#include "support/Process.h"
#include "support/TempDir.h"

namespace pelerin::powercut {

// The disk in `dir` before the run, the run's calls on files there, and how it ended.
struct RecordedRun {
    Disk before;
    ProcessResult result;
    std::vector<Call> calls;
};

// Adds `library` to what the run preloads already (libfaketime, say).
inline void PreloadAlso(ProcessOptions& options, const std::string& library) {
    for (std::string& setting : options.environment) {
        if (setting.rfind("LD_PRELOAD=", 0) == 0) {
            setting += ":" + library;
            return;
        }
    }
    options.environment.push_back("LD_PRELOAD=" + library);
}

inline RecordedRun RecordRun(const std::vector<std::string>& argv, const TempDir& dir,
                             ProcessOptions options) {
    TempDir record;
    PreloadAlso(options, PELERIN_POWERCUT_SHIM);
    options.environment.push_back("PELERIN_POWERCUT_LOG=" + record / "calls");
    options.environment.push_back("PELERIN_POWERCUT_ROOT=" +
                                  std::filesystem::canonical(dir.Path()).string());
    RecordedRun run;
    run.before = ReadDisk(dir.Path());
    run.result = RunProcess(argv, options);
    run.calls = ReadCalls(record / "calls");
    return run;
}

// The disk of a cut, as files in `dir`. SQLite's shared-memory index is kept in a mapping no
// call shows, and SQLite rebuilds it from the log: it never stands after a cut.
inline void WriteState(const CrashState& state, const TempDir& dir) {
    WriteDisk(state.disk, dir.Path(), {"-shm"});
}

// Runs `argv` on the disk of a cut in `state` as if it stood at `recorded`, the recorded run's
// own directory: the filing's journal, its record and the database name files by absolute
// paths. A mount namespace of the run's own lays the one over the other for it alone; making
// one takes root, as the tests run in CI.
inline ProcessResult RunOnState(const std::vector<std::string>& argv, const TempDir& state,
                                const TempDir& recorded, ProcessOptions options) {
    std::vector<std::string> wrapped = {
        "/usr/bin/unshare",
        "--mount",
        "--propagation",
        "private",
        "--",
        "/bin/sh",
        "-c",
        "mount --bind \"$0\" \"$1\" && cd \"$1\" && shift && exec \"$@\"",
        state.Path(),
        recorded.Path()};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    options.cwd = state.Path();
    return RunProcess(wrapped, options);
}

#define SKIP_WITHOUT_ROOT()                                                                  \
    if (::geteuid() != 0) {                                                                  \
        GTEST_SKIP() << "the disks of cuts are laid over the recorded run's directory in a " \
                        "mount namespace, which takes root";                                 \
    }

// All of them with PELERIN_FULL_SWEEPS set, else `most` spread evenly over the record, the
// last always among them.
inline std::vector<CrashState> Sample(std::vector<CrashState> states, size_t most) {
    if (std::getenv("PELERIN_FULL_SWEEPS") != nullptr || states.size() <= most || most < 2) {
        return states;
    }
    std::vector<CrashState> sample;
    for (size_t i = 0; i < most; ++i) {
        sample.push_back(std::move(states[i * (states.size() - 1) / (most - 1)]));
    }
    return sample;
}

// "ok", or what is wrong with the SQLite file in `dir`; a file not yet made is fine.
inline std::string DatabaseCheck(const TempDir& dir) {
    if (!dir.Exists("sys.sqlite")) {
        return "ok";
    }
    const std::string check = SqliteValue(dir / "sys.sqlite", "PRAGMA integrity_check");
    return check.empty() ? "it does not open" : check;
}

// Where a state came from, for a failure's message.
inline std::string Described(const CrashState& state) {
    return "cut after call " + std::to_string(state.moment) +
           (state.told_logger ? " (after \"O\")" : "") + ", in doubt " +
           (state.choice.empty() ? "nothing" : state.choice);
}

}  // namespace pelerin::powercut
