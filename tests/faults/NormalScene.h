// A logger with a history, for normal runs that are interrupted: an earlier transfer already
// filed, a logger that resends what was not acknowledged, and what the undisturbed runs of the
// next transfers leave.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Scene.h"
#include "app/PendingTransfer.h"
#include "normal_run_support.h"
#include "text/TextList.h"

namespace pelerin {

struct NormalScene {
    // Transfer A follows the filed history; B follows A once A is acknowledged.
    NormalScene() {
        const ProcessResult first = RunAgainstLogger(before);
        EXPECT_EQ(first.exit_code, 0) << first.err;
        state_before = before.Read("state.txt");

        // A, then B; and A twice, for a logger that never heard the "O" of the first.
        std::thread a_then_a([this] {
            TempDir dir;
            CopyTo(dir);
            EXPECT_EQ(RunAgainstLogger(dir).exit_code, 0);
            dir.Write("state.txt", state_before);
            EXPECT_EQ(RunAgainstLogger(dir).exit_code, 0);
            after_aa = Filed(dir);
        });
        TempDir dir;
        CopyTo(dir);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RunAgainstLogger(dir).exit_code, 0);
        run_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
        after_a = Filed(dir);
        EXPECT_EQ(RunAgainstLogger(dir).exit_code, 0);
        after_ab = Filed(dir);
        a_then_a.join();
    }

    void CopyTo(const TempDir& dir) const {
        std::filesystem::copy(before.Path(), dir.Path(), std::filesystem::copy_options::recursive);
    }

    // The simulated logger of the system in `dir`, going on from its state file.
    static std::vector<std::string> LoggerOptions() {
        return {"--generate", "--stations", "3",       "--days",  "4", "--state",
                "state.txt",  "--log",      "sim.log", "--quiet", "12"};
    }

    // The program's clock for a run of the scene: after the days the logger generates from 1
    // January 2026 on, whatever the machine's date, so no run sees its lines ahead of it.
    static ProcessOptions RunIn(const TempDir& dir) { return FakedIn(dir, "2026-02-15 12:00:00"); }

    // Starts the logger and writes the system file that names it, with the number in `dir`.
    static std::unique_ptr<Simulator> StartLogger(const TempDir& dir) {
        auto logger = std::make_unique<Simulator>(dir, LoggerOptions());
        std::string number = "26041";
        if (dir.Exists("sys.bib")) {
            TextList lines;
            lines.LoadFromFile(dir / "sys.bib");
            number = lines.Get(4);
        }
        dir.Write("sys.bib", SystemOn(*logger, number));
        return logger;
    }

    // One whole normal run against the logger.
    static ProcessResult RunAgainstLogger(const TempDir& dir) {
        const auto logger = StartLogger(dir);
        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, RunIn(dir));
        logger->Wait();
        return run;
    }

    // Once the run is gone, the logger has heard its "O" or never will: a byte already sent
    // is read within a tenth of a second.
    static void EndLogger(const TempDir& dir, Simulator& logger) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (dir.Read("sim.log").find(" O\n") == std::string::npos) {
            logger.Stop();
        }
        logger.Wait();
    }

    // What the filing leaves: archives, month files, rawdata, error and RSSI files and the
    // system file; not the transfer files, which a run keeps aside, nor the pages.
    static Tree Filed(const TempDir& dir) {
        Tree filed;
        for (auto& [name, bytes] : ReadTree(dir.Path())) {
            const bool data = name.rfind("data/", 0) == 0 && name.rfind("data/pakdata/", 0) != 0;
            if (data || name == "sys.bib") {
                filed[name] = bytes;
            }
        }
        std::string& system = filed["sys.bib"];
        system.replace(system.find(dir.Path()), dir.Path().size(), "DIR");
        return filed;
    }

    // What the filing left after the run that followed a disturbed one.
    const Tree& Expected(bool acknowledged, bool recorded) const {
        return acknowledged ? after_ab : recorded ? after_aa : after_a;
    }

    TempDir before;
    std::string state_before;
    long run_ms = 0;
    Tree after_a;
    Tree after_ab;
    Tree after_aa;
};

// The files of `dir` that an interrupted run of A left torn: neither as before it nor as A's
// filing leaves them. A pending record must be whole.
inline std::vector<std::string> TornByNormalRun(const NormalScene& scene, const TempDir& dir) {
    std::vector<std::string> torn;
    const Tree old_files = NormalScene::Filed(scene.before);
    for (const auto& [name, bytes] : NormalScene::Filed(dir)) {
        const auto old_file = old_files.find(name);
        const auto new_file = scene.after_a.find(name);
        if (!IsTemporary(name) && !IsJournal(name) && !IsWholeYearNote(name, bytes) &&
            !(old_file != old_files.end() && old_file->second == bytes) &&
            !(new_file != scene.after_a.end() && new_file->second == bytes)) {
            torn.push_back(name);
        }
    }
    if (dir.Exists("sys.bib.pending")) {
        try {
            LoadPendingTransfer(dir / "sys.bib.pending");
        } catch (const std::exception&) {
            torn.push_back("sys.bib.pending");
        }
    }
    return torn;
}

}  // namespace pelerin
