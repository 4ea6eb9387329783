/*
 * Runs filings under a FilingJournal in a temporary directory, ends them with Commit or cuts them
 * short, and checks what RollBackFiling, DiscardFiling and InterruptedFiling make of the journal
 * left on disk. A filing is cut by letting the journal object go out of scope without Commit,
 * after which the journal and the old versions of changed files are still there. A path goes
 * through Protect before it is changed, and the tests compare whole directory trees before and
 * after. The later tests cover a year note shared by two systems and journals that must be refused
 * without touching a file.
 */
#include "archive/FilingJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

// A filing's changes: a file replaced twice, a file made, a file moved aside.
void ChangeEverything(const TempDir& dir, FilingJournal& journal) {
    const std::string archive = dir / "prev/K0106000.dat";
    const std::string month = dir / "prev/K010612m.dat";
    const std::string aside = dir / "prev/rawdata/K0106000.dat";
    const std::string fresh = dir / "cur/K0107000.dat";
    // Lists paths that exist and one that doesn't yet: aside appears with the move below, and
    // putting the filing back has to take it away again.
    journal.Protect({month, archive, aside});
    journal.Save(month, LineList{"december, merged"});
    // The second save must not become the old version: a roll back has to bring back "december",
    // not "december, merged".
    journal.Save(month, LineList{"december, merged again"});
    journal.MoveNoReplace(archive, aside);
    // Protects month again after it was saved. Its old version must stay the one from the first
    // Protect, or a roll back would restore "december, merged again".
    journal.Protect({fresh, month});
    journal.Save(fresh, LineList{"january"});
}

// The system's data directories: "prev" and "cur" stand for last year's and this year's.
SystemDirectories Dirs(const TempDir& dir) {
    return SystemDirectories({dir / "prev/", dir / "cur/"});
}

// Sets up the state the tests compare with. The .keep files make sure that prev/rawdata and cur
// exist, the first as the target of the move, and let them show in the tree.
void PrepareBefore(const TempDir& dir) {
    dir.Write("prev/K0106000.dat", CrLf({"the old archive"}));
    dir.Write("prev/K010612m.dat", CrLf({"december"}));
    dir.Write("prev/rawdata/.keep", "");
    dir.Write("cur/.keep", "");
}

TEST(FilingJournal, ACompleteFilingLeavesItsFilesAndNothingElse) {
    const TempDir dir;
    PrepareBefore(dir);
    FilingJournal journal(dir / "sys.bib.filing", "27001 recorded");
    ChangeEverything(dir, journal);
    journal.Commit();
    // The tree has neither the journal nor any .undo file: Commit clears away both, and the old
    // archive is left in rawdata alone.
    EXPECT_EQ(ReadTree(dir.Path()), (Tree{{"prev/K010612m.dat", CrLf({"december, merged again"})},
                                          {"prev/rawdata/K0106000.dat", CrLf({"the old archive"})},
                                          {"prev/rawdata/.keep", ""},
                                          {"cur/.keep", ""},
                                          {"cur/K0107000.dat", CrLf({"january"})}}));
    // False means there was nothing to put back, as the committed filing left no journal.
    EXPECT_FALSE(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)));
}

TEST(FilingJournal, AFilingCutShortIsPutBackExactlyAndARollBackCanBeRepeated) {
    const TempDir dir;
    PrepareBefore(dir);
    const Tree before = ReadTree(dir.Path());
    {
        // The inner scope stands in for a run that stops: the destructor runs, but without Commit
        // it neither undoes the changes nor removes the journal.
        FilingJournal journal(dir / "sys.bib.filing", "27001 recorded");
        ChangeEverything(dir, journal);
    }
    // Makes sure the filing did change something; otherwise the comparison after the roll back
    // would pass without proving anything.
    EXPECT_NE(ReadTree(dir.Path()), before);
    EXPECT_EQ(InterruptedFiling(dir / "sys.bib.filing"), "27001 recorded");
    EXPECT_TRUE(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)));
    EXPECT_EQ(ReadTree(dir.Path()), before);
    EXPECT_FALSE(dir.Exists("prev/.K010612m.dat.undo"));
    // The first roll back removes the journal as its last trace, so a second finds none and
    // reports false.
    EXPECT_FALSE(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)));
}

TEST(FilingJournal, AnEntryCutOffWhileItWasWrittenChangedNothingAndIsPassedOver) {
    const TempDir dir;
    PrepareBefore(dir);
    const Tree before = ReadTree(dir.Path());
    // Written whole, the last entry would have the old archive removed.
    dir.Write("sys.bib.filing",
              "made " + (dir / "cur/K0107000.dat") + "\r\nmade " + (dir / "prev/K0106000.dat"));
    // The first entry is whole, so this file is removed. The second has no line end and is passed
    // over, so prev/K0106000.dat stays. The tree to compare with was read before journal and file
    // were written, so both must be gone.
    dir.Write("cur/K0107000.dat", "written by the filing");
    EXPECT_TRUE(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)));
    EXPECT_EQ(ReadTree(dir.Path()), before);
}

TEST(FilingJournal, AFilingFoundCompleteAfterAllKeepsItsFilesAndLosesItsJournal) {
    const TempDir dir;
    PrepareBefore(dir);
    {
        FilingJournal journal(dir / "sys.bib.filing", "27001");
        ChangeEverything(dir, journal);
    }
    const Tree filed = ReadTree(dir.Path());
    // The opposite way out from a roll back: the new files stay and the old versions go. The
    // expected tree is therefore the one just read, less the journal and whatever has .undo in its
    // name.
    DiscardFiling(dir / "sys.bib.filing", Dirs(dir));
    Tree expected;
    for (const auto& [name, bytes] : filed) {
        if (name != "sys.bib.filing" && name.find(".undo") == std::string::npos) {
            expected[name] = bytes;
        }
    }
    EXPECT_EQ(ReadTree(dir.Path()), expected);
    EXPECT_EQ(InterruptedFiling(dir / "sys.bib.filing"), std::nullopt);
}

TEST(FilingJournal, AFolderMadeWithFilesInItGoesWithThemWhenPutBack) {
    const TempDir dir;
    PrepareBefore(dir);
    const Tree before = ReadTree(dir.Path());
    const std::string folder = dir / "prev/kept";
    const std::string archive = dir / "prev/K0106000.dat";
    {
        FilingJournal journal(dir / "sys.bib.filing", "rebuild");
        // The folder is listed ahead of the file in it. Putting back has to take the file away
        // first, because a directory that isn't empty can't be removed plainly.
        journal.Protect({folder, folder + "/K0106000.dat", archive});
        ASSERT_TRUE(CreateDir(folder));
        LinkOrCopyFile(archive, folder + "/K0106000.dat");
        journal.Save(archive, LineList{"rebuilt"});
    }
    EXPECT_TRUE(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)));
    EXPECT_EQ(ReadTree(dir.Path()), before);
    // Asked of the file system itself, since an empty folder left behind would not show in the
    // tree of files.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(FilingJournal, AJournalThatCannotBeReadIsAnErrorNotNoJournal) {
    const TempDir dir;
    PrepareBefore(dir);
    // The line is complete with its line end, so it doesn't count as an entry cut off in writing.
    // It must raise and leave the journal in place, or an interrupted filing would pass for none.
    dir.Write("sys.bib.filing", "moved somewhere\r\n");
    EXPECT_THROW(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)), FileError);
    EXPECT_TRUE(dir.Exists("sys.bib.filing"));
}

// The year note of a data directory that a second system files into: system a's filing is cut
// short, b files after it, and a's is put back.
TEST(FilingJournal, AYearNoteIsPutBackByTheSectionsOfTheFilesItsJournalLists) {
    // Each section is headed by the name of a data file. The first letter tells whose it is: a's
    // filing lists A0126000.dat, b's lists B0126000.dat, and c belongs to neither.
    const std::string a_old = "[A0126000.dat]\r\n2027 A01 old\r\n";
    const std::string a_new = "[A0126000.dat]\r\n2027 A01 new\r\n";
    const std::string b = "[B0126000.dat]\r\n2027 B01\r\n";
    const std::string c = "[C0126000.dat]\r\n2027 C01\r\n";
    struct Case {
        const char* legend;
        std::optional<std::string> before;
        std::string cut;
        // The note b's filing leaves ("": it removes it), or none when b does not file.
        std::optional<std::string> b_leaves;
        // No value means the note must not exist; an empty string means it exists and is empty.
        std::optional<std::string> put_back;
        // Of an earlier version, which gave the note's old version the name every file has.
        bool shared_name = false;
    };
    // In the second case the note goes from a_old + c to a_new + c, then b leaves a_new + b + c.
    // Putting a back swaps its own section alone and gives a_old + b + c; restoring a's saved copy
    // whole would give a_old + c and lose b's section.
    const Case cases[] = {
        {"a kept the note; b added its section since", c, a_new + c, a_new + b + c, b + c},
        {"a changed its own section; b added its own", a_old + c, a_new + c, a_new + b + c,
         a_old + b + c},
        {"a made the note; b added its section", std::nullopt, a_new, a_new + b, b},
        {"a made the note, and nobody else filed", std::nullopt, a_new, std::nullopt, std::nullopt},
        {"a kept the note; b removed its section, the last one left", b, a_new + b, a_new, ""},
        {"an earlier version's journal", c, a_new + c, std::nullopt, c, true},
    };
    const auto lines = [](const std::string& text) {
        LineList list;
        list.LoadFromText(text);
        return list;
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.legend);
        const TempDir dir;
        const std::string note = dir / "data/YEARS.DAT";
        dir.Write("data/.keep", "");
        if (row.before) {
            dir.Write("data/YEARS.DAT", *row.before);
        }
        {
            // The name of the journal shows up in that of the note's old version: a.bib.filing
            // gives .YEARS.DAT.a.undo, so a and b can each keep one of the same note.
            FilingJournal a_filing(dir / "a.bib.filing", "26101");
            a_filing.Protect({note, dir / "data/A0126000.dat"});
            a_filing.Save(note, lines(row.cut));
            a_filing.Save(dir / "data/A0126000.dat", LineList{"A01 new"});
        }
        const std::string a_old_version =
            row.shared_name ? "data/.YEARS.DAT.undo" : "data/.YEARS.DAT.a.undo";
        if (row.shared_name) {
            std::filesystem::rename(dir / "data/.YEARS.DAT.a.undo", dir / a_old_version);
        }
        if (row.b_leaves) {
            FilingJournal b_filing(dir / "b.bib.filing", "26201");
            b_filing.Protect({note, dir / "data/B0126000.dat"});
            if (row.b_leaves->empty()) {
                b_filing.Remove(note);
            } else {
                b_filing.Save(note, lines(*row.b_leaves));
            }
            b_filing.Commit();
        }
        // b has committed by now, and that must not have cleared a's old version. Where there was
        // no note before, Read gives an empty string for the absent file.
        EXPECT_EQ(dir.Read(a_old_version), row.before.value_or(""));

        // Kept so that it can be written back after the first roll back. The second attempt then
        // meets files already put back and old versions already gone, and must end in the same
        // state.
        const std::string journal = dir.Read("a.bib.filing");
        const SystemDirectories dirs({dir / "data/"});
        for (const char* attempt : {"put back", "put back again, as a run cut short at its end"}) {
            SCOPED_TRACE(attempt);
            EXPECT_TRUE(RollBackFiling(dir / "a.bib.filing", dirs));
            // Existence is checked apart from the content, since Read alone can't tell an empty
            // note from a missing one.
            EXPECT_EQ(dir.Exists("data/YEARS.DAT"), row.put_back.has_value());
            EXPECT_EQ(dir.Read("data/YEARS.DAT"), row.put_back.value_or(""));
            EXPECT_FALSE(dir.Exists("data/A0126000.dat"));
            EXPECT_FALSE(dir.Exists(a_old_version));
            dir.Write("a.bib.filing", journal);
        }
    }
}

TEST(FilingJournal, AJournalThatCannotBePutBackAsItStandsTouchesNothing) {
    struct Case {
        const char* legend;
        // Leaves the journal of a cut filing in `dir`; `elsewhere` is another system's.
        std::function<void(const TempDir& dir, const TempDir& elsewhere)> cut;
        std::string refused;
    };
    // In the last two cases the journal first lists prev/K010612m.dat as made, an entry that could
    // be carried out by removing the file. The bad entry follows it, so an unchanged tree shows
    // that the whole journal is checked before the first change. The climbing name begins with
    // "prev/" as text yet leads out of the directory.
    const Case cases[] = {
        {"a kept file gone with its old version, which only the file moved aside holds",
         [](const TempDir& dir, const TempDir&) {
             FilingJournal journal(dir / "sys.bib.filing", "27001 recorded");
             ChangeEverything(dir, journal);
             std::filesystem::remove(dir / "prev/.K0106000.dat.undo");
         },
         "prev/K0106000.dat\": neither it nor its old version"},
        {"a file outside the system's directories",
         [](const TempDir& dir, const TempDir& elsewhere) {
             elsewhere.Write("data/K0106000.dat", "another system's");
             elsewhere.Write("data/.K0106000.dat.undo", "another system's old version");
             dir.Write("sys.bib.filing", "filing 27001\r\nmade " + (dir / "prev/K010612m.dat") +
                                             "\r\nkept " + (elsewhere / "data/K0106000.dat") +
                                             "\r\n");
         },
         "data/K0106000.dat\": it lies outside the directories of "},
        {"a name that climbs out of them",
         [](const TempDir& dir, const TempDir&) {
             dir.Write("sys.bib.filing",
                       "filing 27001\r\nmade prev/K010612m.dat\r\nmade "
                       "prev/../../K010612m.dat\r\n");
         },
         "/prev/../../K010612m.dat\": it lies outside"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.legend);
        const TempDir dir;
        const TempDir elsewhere;
        PrepareBefore(dir);
        row.cut(dir, elsewhere);
        const Tree cut = ReadTree(dir.Path());
        const Tree other = ReadTree(elsewhere.Path());
        try {
            RollBackFiling(dir / "sys.bib.filing", Dirs(dir));
            // ADD_FAILURE records the failure and goes on, so the trees below are still compared;
            // FAIL would leave the test here.
            ADD_FAILURE() << "put back";
        } catch (const FilingRefused& error) {
            EXPECT_NE(std::string(error.what()).find(row.refused), std::string::npos)
                << error.what();
            EXPECT_NE(error.Advice().find(dir / "sys.bib.filing"), std::string::npos);
        }
        // Compared with the state after the cut, not before it: refusing leaves the half-done
        // filing, its journal and its old versions exactly as they were.
        EXPECT_EQ(ReadTree(dir.Path()), cut);
        EXPECT_EQ(ReadTree(elsewhere.Path()), other);
    }
}

}  // namespace
}  // namespace pelerin
