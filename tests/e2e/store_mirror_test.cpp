// The station database after runs of the real program: its rows are the lines of the year
// archives and month files, each with its full date-time.
#include <gtest/gtest.h>

#include "store_support.h"
#include "support/Simulator.h"

namespace pelerin {
namespace {

struct MirrorRun {
    std::vector<Rec> transfer;
    bool with_database = true;
};

struct MirrorCase {
    const char* legend;
    std::vector<MirrorRun> runs;
};

TEST(Mirror, RowsAreTheLinesOfTheArchiveFilesAfterEveryRun) {
    const Rec m1 = R("K01", "0001", "30-03", "23:40", 1);
    const Rec m2 = R("K01", "0002", "31-03", "23:40", 2);
    const Rec m3 = R("K01", "0003", "31-03", "23:50", 3);
    const Rec a1 = R("K01", "0004", "01-04", "00:00", 4);
    const Rec a2 = R("K01", "0005", "01-04", "00:10", 5);
    const Rec y1 = R("K01", "0006", "01-05", "00:00", 6);
    const Rec y2 = R("K01", "0007", "01-05", "00:10", 7);
    const Rec j1 = R("K02", "0001", "31-01", "12:00", 11);
    const Rec f1 = R("K02", "0002", "28-02", "12:00", 12);
    const Rec k1 = R("K02", "0003", "01-03", "12:00", 13);
    const Rec k2 = R("K02", "0004", "02-04", "12:00", 14);
    const Rec early = R("K01", "0001", "30-03", "22:00", 9);

    const MirrorCase cases[] = {
        {"a new archive", {{{m1, m2, m3}}}},
        {"a history filed before the database, then a month moved out",
         {{{m1, m2}, false}, {{m3, a1, a2}}}},
        {"three months at once, two stations", {{{j1, m1, f1, m2, k1, a1, k2}}}},
        {"a late line into a month file", {{{m1, m2, a1}}, {{m3, a2, y1}}, {{y2}}}},
        {"duplicates and out-of-order lines", {{{m1, m2, m2, early, m3, a1, a1, a2}}}},
        {"a process-only rerun of the same transfer", {{{m1, m2, a1}}, {{m1, m2, a1}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        PrepareSystem(dir);
        for (size_t i = 0; i < c.runs.size(); ++i) {
            SCOPED_TRACE("run " + std::to_string(i + 1));
            WriteTransfer(dir, c.runs[i].transfer);
            std::vector<std::string> arguments = {"sys", "P"};
            if (!c.runs[i].with_database) {
                arguments.insert(arguments.begin(), {"--database", "none"});
            }
            const ProcessResult run = RunPelerin(dir, arguments);
            ASSERT_EQ(run.exit_code, 0) << run.err;
            EXPECT_EQ(Messages(run.err), c.runs[i].with_database ? "" : kNoChartPage);
            if (c.runs[i].with_database) {
                EXPECT_EQ(SqliteRows(dir / "sys.sqlite", dir.Path()),
                          RowsOfFiles(dir.Path(), {"data"}));
            } else {
                EXPECT_FALSE(dir.Exists("sys.sqlite"));
            }
        }
    }
}

// The first run of a year leaves the old year's December lines in the old year's archive; a
// December line that comes with the next run lands in the new year's month file "12", and is
// of the year before. The runs are normal runs at the turn of the year 2026 to 2027.
TEST(Mirror, DecemberLinesInTheNewYearsFilesAreOfTheYearBefore) {
    const Rec n1 = R("K01", "0001", "30-11", "23:40", 1);
    const Rec n2 = R("K01", "0002", "30-11", "23:50", 2);
    const Rec d1 = R("K01", "0003", "01-12", "00:00", 3);
    const Rec d2 = R("K01", "0004", "31-12", "23:50", 4);
    const Rec j1 = R("K01", "0005", "01-01", "00:00", 5);
    const Rec j2 = R("K01", "0006", "01-01", "00:10", 6);

    TempDir dir;
    // The old year's archive, filed by a run of that year.
    PrepareSystem(dir, "data/", "26004");
    WriteTransfer(dir, {n1}, "data/", "004");
    ASSERT_EQ(
        RunProcess({PELERIN_BINARY, "sys", "P"}, FakedIn(dir, "2026-12-01 12:00:00")).exit_code, 0);

    const struct {
        std::vector<Rec> transfer;
        std::string number;
        std::string data_dir;
        std::string time;
        std::map<std::string, int> years;
    } runs[] = {
        {{n2, d1}, "26004", "data/", "2027-01-01 00:20:00", {}},
        {{d2, j1, j2},
         "27001",
         "DATA2027/",
         "2027-01-01 03:20:00",
         {{"DATA2027/K012712m.dat", 2026}}},
    };
    for (size_t i = 0; i < std::size(runs); ++i) {
        SCOPED_TRACE("normal run " + std::to_string(i + 1));
        dir.Write("transfer.bin", encoder::EncodeScript(Script(runs[i].transfer)));
        Simulator logger(dir, {"--transfer", "transfer.bin", "--quiet", "10"});
        dir.Write("sys.bib", SystemFile({runs[i].data_dir, logger.Link() + ",9600", "", "",
                                         runs[i].number, "", "*"}));
        const ProcessResult run =
            RunProcess({PELERIN_BINARY, "--console", "sys"}, FakedIn(dir, runs[i].time));
        logger.Wait();
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const MirrorRows files = RowsOfFiles(dir.Path(), {"data", "DATA2027"}, runs[i].years);
        EXPECT_EQ(SqliteRows(dir / "sys.sqlite", dir.Path()), files);
        // Every line filed so far is in the files, and nothing of rawdata/ is a row.
        EXPECT_EQ(files.size(), 3 + 3 * i);
    }
    EXPECT_EQ(dir.Read("DATA2027/K012712m.dat"), CrLf({d2.line}));
    EXPECT_EQ(dir.Read("DATA2027/YEARS.DAT"), CrLf({"[K012712m.dat]", "2026 1-1"}));
}

}  // namespace
}  // namespace pelerin
