// The first filing of a new year, cut at every step of writing: the next run puts back what
// the cut filing changed and files the transfer again, and leaves every file of both year
// directories, and the database, as one undisturbed filing leaves them.
#include <signal.h>

#include <mutex>

#include "Scene.h"
#include "store_support.h"

namespace pelerin {
namespace {

// The stations of each kind the turn of the year knows. The earlier transfer 26350 was filed
// on 20 December; transfer 27001, the first of 2027, on 1 January.
const Rec kEarlier[] = {
    R("A01", "0001", "19-12", "10:00", 1), R("A01", "0002", "20-12", "10:00", 2),
    R("B01", "0001", "19-12", "10:00", 1), R("B01", "0002", "20-12", "10:00", 2),
    R("D01", "0001", "19-12", "10:00", 1), R("D01", "0002", "20-12", "10:00", 2),
    R("E01", "0001", "29-11", "10:00", 1), R("E01", "0002", "30-11", "10:00", 2),
};
const Rec kFirstOfTheYear[] = {
    // An archive and December lines only.
    R("A01", "0003", "21-12", "10:00", 3),
    R("A01", "0004", "31-12", "10:00", 4),
    R("A01", "0000", "31-12", "23:00", 50),
    // An archive and lines into January.
    R("B01", "0003", "31-12", "23:50", 3),
    R("B01", "0004", "01-01", "00:00", 4),
    R("B01", "0005", "01-01", "00:10", 5),
    // No archive and only January lines.
    R("C01", "0001", "01-01", "01:00", 1),
    R("C01", "0002", "01-01", "02:00", 2),
    // An archive and only January lines.
    R("D01", "0003", "01-01", "03:00", 3),
    R("D01", "0004", "01-01", "04:00", 4),
    // An archive of November and December lines.
    R("E01", "0003", "01-12", "10:00", 3),
    R("E01", "0004", "15-12", "10:00", 4),
};

std::string Record(const std::string& number, const std::string& dir, const std::string& prev,
                   int new_year, int old_year, bool changed, const std::string& time) {
    return SystemFile({"number=" + number, "data-directory=" + dir,
                       "previous-data-directory=" + prev, "new-year=" + std::to_string(new_year),
                       "old-year=" + std::to_string(old_year),
                       std::string("year-changed=") + (changed ? "1" : "0"), "time=" + time});
}

std::string Transfer(const Rec* first, const Rec* last) {
    return encoder::EncodeScript(Script(std::vector<Rec>(first, last)));
}

struct YearChangeScene {
    YearChangeScene() {
        for (const char* dir :
             {"DATA2026/pakdata", "DATA2026/rawdata", "DATA2027/pakdata", "DATA2027/rawdata"}) {
            std::filesystem::create_directories(before / dir);
        }
        before.Write("sys.bib", SystemFile({"DATA2026/", "ttyS0,9600", "", "", "26349", "", "*"}));
        before.Write("DATA2026/pakdata/PakData.350",
                     Transfer(std::begin(kEarlier), std::end(kEarlier)));
        before.Write("sys.bib.pending", Record("26350", "DATA2026/", "DATA2026/", 26, 26, false,
                                               "20-12-2026 12:00:00"));
        const ProcessResult earlier = RunProcess({PELERIN_BINARY, "sys", "P"}, In(before));
        EXPECT_EQ(earlier.exit_code, 0) << earlier.err;
        before.Write("DATA2027/pakdata/PakData.001",
                     Transfer(std::begin(kFirstOfTheYear), std::end(kFirstOfTheYear)));
        before.Write("sys.bib.pending", Record("27001", "DATA2027/", "DATA2026/", 27, 26, true,
                                               "01-01-2027 06:00:00"));

        TempDir undisturbed;
        CopyTo(undisturbed);
        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys", "P"}, In(undisturbed));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        filed = Filed(undisturbed);
        rows = Rows(undisturbed);
    }
    void CopyTo(const TempDir& dir) const {
        std::filesystem::copy(before.Path(), dir.Path(), std::filesystem::copy_options::recursive);
    }
    // Every file but the pages, whose remarks tell of lines seen twice.
    static Tree Filed(const TempDir& dir) {
        Tree tree = ReadTree(dir.Path());
        tree.erase("sys.html");
        tree.erase("sysrem.html");
        return tree;
    }
    static MirrorRows Rows(const TempDir& dir) {
        return SqliteRows(dir / "sys.sqlite", dir.Path());
    }

    TempDir before;
    Tree filed;
    MirrorRows rows;
};

TEST(YearChange, TheFirstFilingOfAYearPlacesEveryKindOfStationAsDesigned) {
    const YearChangeScene scene;
    const auto lines = [](std::initializer_list<Rec> records) {
        std::vector<std::string> texts;
        for (const Rec& record : records) {
            texts.push_back(record.line);
        }
        return CrLf(texts);
    };
    const auto& e = kEarlier;
    const auto& n = kFirstOfTheYear;
    const std::map<std::string, std::string> expected = {
        {"DATA2026/A0126000.dat", lines({e[0], e[1], n[0], n[1]})},
        {"DATA2026/B012612m.dat", lines({e[2], e[3], n[3]})},
        {"DATA2026/rawdata/B0126000.dat", lines({e[2], e[3]})},
        {"DATA2027/B0127000.dat", lines({n[4], n[5]})},
        {"DATA2026/C0126000.dat", lines({n[6], n[7]})},
        {"DATA2026/D012612m.dat", lines({e[4], e[5]})},
        {"DATA2026/rawdata/D0126000.dat", lines({e[4], e[5]})},
        {"DATA2027/D0127000.dat", lines({n[8], n[9]})},
        {"DATA2026/E012611m.dat", lines({e[6], e[7]})},
        {"DATA2026/E0126000.dat", lines({n[10], n[11]})},
        {"DATA2026/YEARS.DAT",
         "[C0126000.dat]\r\n2027 " + n[6].line + "\r\n2027 " + n[7].line + "\r\n"},
    };
    for (const auto& [name, bytes] : expected) {
        EXPECT_EQ(scene.filed.count(name) != 0 ? scene.filed.at(name) : "(missing)", bytes) << name;
    }
    for (const auto& [name, bytes] : scene.filed) {
        const bool archive = name.size() > 12 && name.compare(name.size() - 4, 4, ".dat") == 0 &&
                             name.find("pakdata") == std::string::npos &&
                             (name.find("rawdata") == std::string::npos ||
                              name.find("000.dat") != std::string::npos);
        if (archive && name.find("RSSI") == std::string::npos) {
            EXPECT_EQ(expected.count(name), 1u) << "unexpected " << name;
        }
    }
}

TEST(YearChange, EveryStepOfTheFirstFilingOfAYearCanBeCutAndTheNextRunFilesItExactlyOnce) {
    const YearChangeScene scene;
    std::atomic<int> end{1 << 20};
    std::atomic<int> crashed{0};
    std::atomic<int> differing{0};
    std::mutex report;
    InParallel(600, 12, [&](int i) {
        const int k = i + 1;
        if (k > end) {
            return;
        }
        TempDir dir;
        scene.CopyTo(dir);
        ProcessOptions options = In(dir);
        options.environment = {"PELERIN_CRASH_AT=" + std::to_string(k)};
        const ProcessResult run = RunProcess({PELERIN_CRASH_BINARY, "sys", "P"}, options);
        if (run.exit_code == 0) {
            int seen = end;
            while (k < seen && !end.compare_exchange_weak(seen, k)) {
            }
            return;
        }
        // With the record gone the transfer is filed; what may be left is the database, which
        // the next run that reaches it brings into line.
        const bool recorded = dir.Exists("sys.bib.pending");
        const ProcessResult next = recorded
                                       ? RunProcess({PELERIN_BINARY, "sys", "P"}, In(dir))
                                       : RunProcess({PELERIN_BINARY, "--sync", "sys"}, In(dir));
        const std::vector<std::string> files =
            DifferingFiles(YearChangeScene::Filed(dir), scene.filed);
        const bool rows_equal = YearChangeScene::Rows(dir) == scene.rows;
        std::lock_guard<std::mutex> lock(report);
        crashed += run.exit_code == 128 + SIGKILL;
        EXPECT_EQ(run.exit_code, 128 + SIGKILL) << "step " << k << ": " << run.err;
        EXPECT_EQ(next.exit_code, 0) << "after step " << k << ": " << next.err;
        if (!files.empty() || !rows_equal) {
            ++differing;
            ADD_FAILURE() << "crash at step " << k << " (record " << (recorded ? "kept" : "gone")
                          << "): " << files.size() << " files unlike the undisturbed filing"
                          << (files.empty() ? "" : ", first " + files.front())
                          << (rows_equal ? "" : "; the database's rows differ");
        }
    });
    std::printf("[ figures  ] %d steps of writing, %d crashes; %d unlike the undisturbed filing\n",
                end.load() - 1, crashed.load(), differing.load());
    EXPECT_LT(end.load(), 600) << "the run never got past its crash steps";
    EXPECT_EQ(crashed.load(), end.load() - 1);
}

}  // namespace
}  // namespace pelerin
