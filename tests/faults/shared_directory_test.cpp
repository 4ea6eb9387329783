// Two systems whose system files name one data directory, as the loggers of one network do:
// each files, is put back and notes the turn of the year without losing the other's work.
#include <signal.h>

#include "FileShim.h"
#include "Scene.h"
#include "store_support.h"
#include "turn_of_year_support.h"

namespace pelerin {
namespace {

// Systems a and b in one directory, both filing into data/: each has a transfer recorded on 29
// December whose lines of station A01 or B01 run into January, which the year note marks as
// the next year's. Where `noted_before`, the note has a section of a third station already.
struct TwoSystems {
    explicit TwoSystems(bool noted_before) {
        std::filesystem::create_directories(before / "data/rawdata");
        for (const auto& [system, number] : {std::pair{"a", 101}, std::pair{"b", 201}}) {
            const std::string code = system == std::string("a") ? "A01" : "B01";
            before.Write(std::string(system) + ".bib",
                         SystemFile({"data/", "ttyS0,9600", "", "",
                                     std::to_string(26000 + number - 1), "", "*"}));
            before.Write("data/pakdata/PakData." + std::to_string(number),
                         TransferOf({R(code, "0001", "31-12", "12:00", 1),
                                     R(code, "0002", "01-01", "00:00", 2),
                                     R(code, "0003", "01-01", "12:00", 3)}));
            before.Write(std::string(system) + ".bib.pending",
                         PendingRecord(std::to_string(26000 + number), "data/", "data/", 26, 26,
                                       false, "29-12-2026 12:00:00"));
        }
        if (noted_before) {
            const Rec c = R("C01", "0001", "01-01", "06:00", 1);
            before.Write("data/C0126000.dat", CrLf({c.line}));
            before.Write("data/YEARS.DAT", CrLf({"[C0126000.dat]", "2027 1-1"}));
        }
        TempDir undisturbed;
        CopyTo(undisturbed);
        for (const char* system : {"a", "b"}) {
            const ProcessResult run = RunProcess({PELERIN_BINARY, system, "P"}, In(undisturbed));
            EXPECT_EQ(run.exit_code, 0) << run.err;
        }
        filed = Filed(undisturbed);
    }
    void CopyTo(const TempDir& dir) const {
        std::filesystem::copy(before.Path(), dir.Path(), std::filesystem::copy_options::recursive);
    }
    // Every file but the pages, which tell of the run that wrote them.
    static Tree Filed(const TempDir& dir) {
        Tree tree = ReadTree(dir.Path());
        for (const char* page : {"a.html", "arem.html", "b.html", "brem.html"}) {
            tree.erase(page);
        }
        return tree;
    }

    TempDir before;
    Tree filed;
};

TEST(SharedDataDirectory, TwoSystemsFilingAtOnceKeepEachOthersLinesAndNoteSections) {
    SKIP_WITHOUT_FILE_SHIM();
    const TwoSystems scene(true);
    TempDir dir;
    scene.CopyTo(dir);
    const HeldAt held("YEARS.DAT");
    ChildProcess a({PELERIN_BINARY, "a", "P"}, Shimmed(dir, held.Settings()));
    ASSERT_TRUE(held.Reached());
    // Held with its new note written and not yet in place: b must not read the old one.
    EXPECT_EQ(dir.Read("data/.YEARS.DAT.a.undo"), scene.before.Read("data/YEARS.DAT"));
    ChildProcess b({PELERIN_BINARY, "b", "P"}, In(dir));
    EXPECT_TRUE(b.WaitForOutput(" Venter p\xC3\xA5 databibliotek : data/\n", 60));
    held.Release();
    const ProcessResult a_ran = a.Wait();
    const ProcessResult b_ran = b.Wait();
    EXPECT_EQ(a_ran.exit_code, 0) << a_ran.err;
    EXPECT_EQ(b_ran.exit_code, 0) << b_ran.err;
    EXPECT_EQ(DifferingFiles(TwoSystems::Filed(dir), scene.filed), std::vector<std::string>{});
    EXPECT_NE(dir.Read("data/YEARS.DAT").find("[B0126000.dat]"), std::string::npos);
    // Each system's database, brought into line afresh, dates every station's January lines
    // as the note says, the other system's and the third station's as well.
    for (const char* system : {"a", "b"}) {
        SCOPED_TRACE(system);
        const ProcessResult sync = RunProcess({PELERIN_BINARY, "--sync", system}, In(dir));
        EXPECT_EQ(sync.exit_code, 0) << sync.err;
        const std::string db = dir / (std::string(system) + ".sqlite");
        for (const char* station : {"A01", "B01", "C01"}) {
            EXPECT_EQ(
                SqliteValue(db, std::string("SELECT min(time) FROM readings WHERE station = '") +
                                    station + "' AND time >= '2027-01-01'"),
                station == std::string("C01") ? "2027-01-01 06:00:00" : "2027-01-01 00:00:00")
                << station;
        }
        EXPECT_EQ(SqliteValue(db, "SELECT count(*) FROM readings WHERE time < '2026-12-31'"), "0");
    }
}

TEST(SharedDataDirectory, AFilingCutShortIsPutBackWithoutTheSectionsAnotherSystemFiledSince) {
    SKIP_WITHOUT_FILE_SHIM();
    struct Case {
        const char* legend;
        bool noted_before;
    };
    const Case cases[] = {
        {"a note that a's filing kept", true},
        {"a note that a's filing made", false},
    };
    InParallel(2, 2, [&](int i) {
        const Case& row = cases[i];
        SCOPED_TRACE(row.legend);
        const TwoSystems scene(row.noted_before);
        TempDir dir;
        scene.CopyTo(dir);
        // Killed once its note and archive are in place, before its system file.
        const ProcessResult cut =
            RunProcess({PELERIN_BINARY, "a", "P"}, Shimmed(dir, KilledAt("a.bib")));
        EXPECT_EQ(cut.exit_code, 128 + SIGKILL) << cut.err;
        EXPECT_NE(dir.Read("data/YEARS.DAT").find("[A0126000.dat]"), std::string::npos);
        const std::string a_old_note = dir.Read("data/.YEARS.DAT.a.undo");

        const ProcessResult b = RunProcess({PELERIN_BINARY, "b", "P"}, In(dir));
        EXPECT_EQ(b.exit_code, 0) << b.err;
        // b's filing keeps an old version of its own and leaves a's alone.
        EXPECT_EQ(dir.Exists("data/.YEARS.DAT.a.undo"), row.noted_before);
        EXPECT_EQ(dir.Read("data/.YEARS.DAT.a.undo"), a_old_note);

        const ProcessResult a = RunProcess({PELERIN_BINARY, "a", "P"}, In(dir));
        EXPECT_EQ(a.exit_code, 0) << a.err;
        EXPECT_NE(a.out.find("Afbrudt arkivering rulles tilbage"), std::string::npos) << a.out;
        EXPECT_EQ(DifferingFiles(TwoSystems::Filed(dir), scene.filed), std::vector<std::string>{});
    });
}

}  // namespace
}  // namespace pelerin
