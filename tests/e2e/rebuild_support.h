// Archives a rebuild is tried on: a system across a turn of the year, filed undisturbed by
// process-only runs of recorded transfers, so that every run has its own fixed time, and the
// same archives hurt as an earlier version left them, with January lines twice.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/FileTimes.h"
#include "support/Tree.h"
#include "tools/encoder/RecordScript.h"

namespace pelerin {

struct RebuildTransfer {
    std::string number;
    std::string dir;
    std::string previous;
    DateTime run;
    std::vector<Rec> records;
};

// Transfer 26350 on 20 December; 27001, the first of 2027, on 1 January with a station of every
// kind the turn of the year knows; 27002 on 2 February, which moves January out.
inline std::vector<RebuildTransfer> RebuildTransfers() {
    return {
        {"26350",
         "DATA2026/",
         "DATA2026/",
         {2026, 12, 20, 12, 0, 0},
         {R("A01", "0001", "19-12", "10:00", 1), R("A01", "0002", "20-12", "10:00", 2),
          R("B01", "0001", "19-12", "10:00", 1), R("B01", "0002", "20-12", "10:00", 2),
          R("D01", "0001", "19-12", "10:00", 1), R("D01", "0002", "20-12", "10:00", 2),
          R("E01", "0001", "29-11", "10:00", 1), R("E01", "0002", "30-11", "10:00", 2)}},
        {"27001",
         "DATA2027/",
         "DATA2026/",
         {2027, 1, 1, 6, 0, 0},
         {R("A01", "0003", "21-12", "10:00", 3), R("A01", "0004", "31-12", "10:00", 4),
          R("B01", "0003", "31-12", "23:50", 3), R("B01", "0004", "01-01", "00:00", 4),
          R("B01", "0005", "01-01", "00:10", 5), R("C01", "0001", "01-01", "01:00", 1),
          R("C01", "0002", "01-01", "02:00", 2), R("D01", "0003", "01-01", "03:00", 3),
          R("D01", "0004", "01-01", "04:00", 4), R("E01", "0003", "01-12", "10:00", 3),
          R("E01", "0004", "15-12", "10:00", 4)}},
        {"27002",
         "DATA2027/",
         "DATA2027/",
         {2027, 2, 2, 8, 0, 0},
         {R("A01", "0005", "15-01", "10:00", 5), R("A01", "0006", "01-02", "10:00", 6),
          R("B01", "0006", "01-02", "00:00", 6), R("C01", "0003", "01-02", "03:00", 3),
          R("D01", "0005", "01-02", "04:00", 5), R("E01", "0005", "02-01", "10:00", 5),
          R("E01", "0006", "01-02", "10:00", 6)}},
    };
}

// Every file of the tree but the folders the old versions are kept in, the journal of a swap
// cut short, and the temporary files of a save cut short.
inline Tree ArchiveTree(const TempDir& dir) {
    Tree tree;
    for (const auto& [name, bytes] : ReadTree(dir.Path())) {
        const std::string file = std::filesystem::path(name).filename().string();
        const bool temporary =
            file.size() > 1 && file[0] == '.' &&
            (file.find(".tmp") != std::string::npos || file.find(".undo") != std::string::npos);
        if (name.find("/rebuilt-") == std::string::npos && file != "sys.bib.filing" && !temporary) {
            tree[name] = bytes;
        }
    }
    return tree;
}

// The folders `rebuilt-...` of `year_dir`.
inline std::vector<std::string> KeptFolders(const TempDir& dir, const std::string& year_dir) {
    std::vector<std::string> folders;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(dir / year_dir, missing)) {
        if (entry.path().filename().string().rfind("rebuilt-", 0) == 0) {
            folders.push_back(entry.path().filename().string());
        }
    }
    return folders;
}

struct RebuildScene {
    RebuildScene() {
        for (const char* sub :
             {"DATA2026/pakdata", "DATA2026/rawdata", "DATA2027/pakdata", "DATA2027/rawdata"}) {
            std::filesystem::create_directories(good / sub);
        }
        good.Write("sys.bib", SystemFile({"DATA2026/", "ttyS0,9600", "", "", "26349", "", "*"}));
        for (const RebuildTransfer& transfer : RebuildTransfers()) {
            const std::string year = transfer.number.substr(0, 2);
            const std::string old_year = transfer.previous.substr(6, 2);
            const std::string time = FormatDate(transfer.run) + " " + FormatTime(transfer.run);
            good.Write(transfer.dir + "pakdata/PakData." + transfer.number.substr(2),
                       encoder::EncodeScript(Script(transfer.records)));
            good.Write("sys.bib.pending",
                       SystemFile({"number=" + transfer.number, "data-directory=" + transfer.dir,
                                   "previous-data-directory=" + transfer.previous,
                                   "new-year=" + year, "old-year=" + old_year,
                                   std::string("year-changed=") +
                                       (transfer.dir != transfer.previous ? "1" : "0"),
                                   "time=" + time}));
            const ProcessResult run =
                RunProcess({PELERIN_BINARY, "--database", "none", "sys", "P"}, In(good));
            EXPECT_EQ(run.exit_code, 0) << run.err;
            // The rawdata files tell a rebuild when their run took the transfer.
            for (const auto& entry :
                 std::filesystem::directory_iterator(good / (transfer.dir + "rawdata"))) {
                if (entry.path().filename().string().find(transfer.number) == 3) {
                    EXPECT_TRUE(SetModified(entry.path().string(), transfer.run));
                }
            }
        }
        good_tree = ArchiveTree(good);
        // An earlier version filed the new year's first January lines a second time, into an
        // old year's archive it made again.
        CopyTo(good, hurt);
        hurt.Write("DATA2026/B0126000.dat", hurt.Read("DATA2027/B012701m.dat"));
        hurt.Write("DATA2026/D0126000.dat", hurt.Read("DATA2027/D012701m.dat"));
        hurt_tree = ArchiveTree(hurt);
    }

    // With the files' modification times, which a rebuild reads.
    static void CopyTo(const TempDir& from, const TempDir& to) {
        namespace fs = std::filesystem;
        fs::copy(from.Path(), to.Path(), fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(from.Path())) {
            if (entry.is_regular_file()) {
                fs::last_write_time(to / fs::relative(entry.path(), from.Path()).string(),
                                    entry.last_write_time());
            }
        }
    }

    TempDir good;
    TempDir hurt;
    Tree good_tree;
    Tree hurt_tree;
};

}  // namespace pelerin
