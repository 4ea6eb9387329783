// A system with a history, for runs that are interrupted: stations whose year archives,
// rawdata, RSSI file and pages an earlier run left, and a transfer that runs into a new month.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "support/Tree.h"
#include "tools/encoder/TransferGenerator.h"

namespace pelerin {

// A temporary file of a save that did not get to its rename: ".NAME.tmpPID.N".
inline bool IsTemporary(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    return name.size() > 1 && name[0] == '.' && name.find(".tmp") != std::string::npos;
}

// The journal of a filing cut short and the old versions it keeps: the next run puts them back.
inline bool IsJournal(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string undo = ".undo";
    return name == "sys.bib.filing" ||
           (name.size() > undo.size() + 1 && name[0] == '.' &&
            name.compare(name.size() - undo.size(), undo.size(), undo) == 0);
}

// A year note is saved as each station that changes it is filed, so a cut run can leave it as
// it stood after any of them; it is whole when every line is a section or a year entry.
inline bool IsWholeYearNote(const std::string& path, const std::string& bytes) {
    if (std::filesystem::path(path).filename() != "YEARS.DAT") {
        return false;
    }
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            return false;
        }
        const std::string line = bytes.substr(at, end - at);
        const bool section = line.size() > 2 && line.front() == '[' && line.back() == ']';
        const bool entry =
            line.size() > 5 && line[4] == ' ' && line.find_first_not_of("0123456789") == 4;
        if (!section && !entry) {
            return false;
        }
        at = end + 2;
    }
    return true;
}

// The directories a filing owes the database: a run cut short before its mirror committed
// leaves the list for the next run, which clears it; it is whole when every line names one.
inline bool IsWholeUnmirroredList(const std::string& path, const std::string& bytes) {
    if (std::filesystem::path(path).filename() != "sys.bib.unmirrored" || bytes.empty()) {
        return false;
    }
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos || end == at) {
            return false;
        }
        at = end + 2;
    }
    return true;
}

// The files the run of number 26123 leaves in a copy of `before`, its run times masked.
struct Scene {
    explicit Scene(int stations = 4, int days = 3) {
        encoder::GeneratorSettings settings;
        settings.stations = stations;
        settings.days = days;
        encoder::GeneratorState state;
        state.Parse("2026-03-28 00:00 1");
        before.Write("data/pakdata/PakData.122", encoder::GenerateTransfer(settings, state));
        transfer = encoder::GenerateTransfer(settings, state);
        std::filesystem::create_directories(before / "data/rawdata");
        before.Write("sys.bib", System("26122"));
        const ProcessResult earlier = RunProcess({PELERIN_BINARY, "sys", "P"}, In(before));
        EXPECT_EQ(earlier.exit_code, 0) << earlier.err;
        before.Write("sys.bib", System("26123"));
        before.Write("data/pakdata/PakData.123", transfer);
        old_tree = Masked(ReadTree(before.Path()));

        TempDir undisturbed;
        CopyTo(undisturbed);
        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys", "P"}, In(undisturbed));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        new_tree = Masked(ReadTree(undisturbed.Path()));
    }

    static std::string System(const std::string& number) {
        return SystemFile({"data/", "ttyS0,9600", "", "", number, "", "*"});
    }
    static Tree Masked(Tree tree) {
        for (auto& [name, bytes] : tree) {
            bytes = MaskRunTime(bytes);
        }
        return tree;
    }
    void CopyTo(const TempDir& dir) const {
        std::filesystem::copy(before.Path(), dir.Path(), std::filesystem::copy_options::recursive);
    }

    // Every file in `dir` is its old content or its new content, whole; anything else can only
    // be the temporary file of a save that was cut short. Returns the files that are neither.
    std::vector<std::string> TornFiles(const TempDir& dir) const {
        std::vector<std::string> torn;
        const Tree now = Masked(ReadTree(dir.Path()));
        for (const auto& [name, bytes] : now) {
            const auto old_file = old_tree.find(name);
            const auto new_file = new_tree.find(name);
            const bool old_or_new = (old_file != old_tree.end() && old_file->second == bytes) ||
                                    (new_file != new_tree.end() && new_file->second == bytes);
            if (!old_or_new && !IsTemporary(name) && !IsJournal(name) &&
                !IsWholeYearNote(name, bytes) && !IsWholeUnmirroredList(name, bytes)) {
                torn.push_back(name);
            }
        }
        for (const auto& [name, bytes] : old_tree) {
            if (new_tree.count(name) != 0 && now.count(name) == 0) {
                torn.push_back(name + " (gone)");
            }
        }
        return torn;
    }

    // What a run must leave whatever happened before it: every file as an undisturbed run
    // leaves it, but the pages, whose remarks tell of the lines seen twice.
    std::vector<std::string> DifferencesAfterRerun(const TempDir& dir) const {
        std::vector<std::string> differences;
        Tree now = Masked(ReadTree(dir.Path()));
        Tree expected = new_tree;
        for (Tree* tree : {&now, &expected}) {
            tree->erase("sys.html");
            tree->erase("sysrem.html");
        }
        for (const auto& [name, bytes] : now) {
            if (expected.count(name) == 0 || expected.at(name) != bytes) {
                differences.push_back(name);
            }
        }
        for (const auto& [name, bytes] : expected) {
            if (now.count(name) == 0) {
                differences.push_back(name + " (missing)");
            }
        }
        return differences;
    }

    TempDir before;
    std::string transfer;
    Tree old_tree;
    Tree new_tree;
};

// Runs `job(i)` for i = 0 .. count-1 on `workers` threads; runs are mostly waiting.
inline void InParallel(int count, int workers, const std::function<void(int)>& job) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                job(i);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
}

// Moments to kill a run at, in milliseconds from `from` to before `until`, the end of a timed
// run. That run may have been slowed by other suites: a run seen to end before its kill ends
// earlier, so the next moment is drawn before that one.
class KillMoments {
  public:
    KillMoments(unsigned seed, long from, long until) : random_(seed), from_(from), until_(until) {}
    long Next() {
        at_ = from_ + static_cast<long>(random_() % static_cast<unsigned>(until_ - from_));
        return at_;
    }
    void EndedBeforeIt() { until_ = std::max(at_, from_ + 1); }

  private:
    std::mt19937 random_;
    long from_;
    long until_;
    long at_ = 0;
};

// A process-only run of system "sys" in `dir`, crashed at its k-th step of writing.
inline ProcessResult RunCrashedAt(int k, const TempDir& dir) {
    ProcessOptions options = In(dir);
    options.environment = {"PELERIN_CRASH_AT=" + std::to_string(k)};
    return RunProcess({PELERIN_CRASH_BINARY, "sys", "P"}, options);
}

// Crashes a run at each of its steps of writing, k = 1, 2, ..., several at a time, until a run
// gets past its last one. `crash(k, dir)` prepares `dir` and runs the program there crashed at
// step k; `after(k, dir)` looks at what it left, and what the next run makes of it. Returns
// the number of steps; fails the test when a run ends otherwise than killed, or the end is not
// found within `most` steps.
inline int CrashAtEveryStep(int most,
                            const std::function<ProcessResult(int, const TempDir&)>& crash,
                            const std::function<void(int, const TempDir&)>& after) {
    // A crashed run and the run after it spend most of their time in the 2 s pause before
    // the filing, not on the processors: many at once shorten the sweep several times.
    const int workers = 32;
#ifdef PELERIN_SANITIZED_BUILD
    // The sanitizers look for memory faults on the paths the runs take, which differ little
    // from one step to the next; the plain build cuts at every step.
    const int stride = 3;
#else
    const int stride = 1;
#endif
    std::atomic<int> end{1 << 20};
    std::atomic<int> crashed{0};
    InParallel(most, workers, [&](int i) {
        const int k = i + 1;
        if (k > end || i % stride != 0) {
            return;
        }
        TempDir dir;
        const ProcessResult run = crash(k, dir);
        if (run.exit_code == 0) {
            int seen = end;
            while (k < seen && !end.compare_exchange_weak(seen, k)) {
            }
            return;
        }
        EXPECT_EQ(run.exit_code, 128 + SIGKILL) << "step " << k << ": " << run.err;
        crashed += run.exit_code == 128 + SIGKILL;
        after(k, dir);
    });
    EXPECT_LT(end.load(), most) << "the run never got past its crash steps";
    EXPECT_EQ(crashed.load(), (end.load() - 1 + stride - 1) / stride);
    return end.load() - 1;
}

}  // namespace pelerin
