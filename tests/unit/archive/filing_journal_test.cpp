#include "archive/FilingJournal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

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
    journal.Protect({month, archive, aside});
    journal.Save(month, LineList{"december, merged"});
    journal.Save(month, LineList{"december, merged again"});
    journal.MoveNoReplace(archive, aside);
    journal.Protect({fresh, month});
    journal.Save(fresh, LineList{"january"});
}

// The system's data directories: "prev" and "cur" stand for last year's and this year's.
SystemDirectories Dirs(const TempDir& dir) {
    return SystemDirectories({dir / "prev/", dir / "cur/"});
}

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
    EXPECT_EQ(ReadTree(dir.Path()), (Tree{{"prev/K010612m.dat", CrLf({"december, merged again"})},
                                          {"prev/rawdata/K0106000.dat", CrLf({"the old archive"})},
                                          {"prev/rawdata/.keep", ""},
                                          {"cur/.keep", ""},
                                          {"cur/K0107000.dat", CrLf({"january"})}}));
    EXPECT_FALSE(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)));
}

TEST(FilingJournal, AFilingCutShortIsPutBackExactlyAndARollBackCanBeRepeated) {
    const TempDir dir;
    PrepareBefore(dir);
    const Tree before = ReadTree(dir.Path());
    {
        FilingJournal journal(dir / "sys.bib.filing", "27001 recorded");
        ChangeEverything(dir, journal);
    }
    EXPECT_NE(ReadTree(dir.Path()), before);
    EXPECT_EQ(InterruptedFiling(dir / "sys.bib.filing"), "27001 recorded");
    EXPECT_TRUE(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)));
    EXPECT_EQ(ReadTree(dir.Path()), before);
    EXPECT_FALSE(dir.Exists("prev/.K010612m.dat.undo"));
    EXPECT_FALSE(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)));
}

TEST(FilingJournal, AnEntryCutOffWhileItWasWrittenChangedNothingAndIsPassedOver) {
    const TempDir dir;
    PrepareBefore(dir);
    const Tree before = ReadTree(dir.Path());
    // Written whole, the last entry would have the old archive removed.
    dir.Write("sys.bib.filing",
              "made " + (dir / "cur/K0107000.dat") + "\r\nmade " + (dir / "prev/K0106000.dat"));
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
        journal.Protect({folder, folder + "/K0106000.dat", archive});
        ASSERT_TRUE(CreateDir(folder));
        LinkOrCopyFile(archive, folder + "/K0106000.dat");
        journal.Save(archive, LineList{"rebuilt"});
    }
    EXPECT_TRUE(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)));
    EXPECT_EQ(ReadTree(dir.Path()), before);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST(FilingJournal, AJournalThatCannotBeReadIsAnErrorNotNoJournal) {
    const TempDir dir;
    PrepareBefore(dir);
    dir.Write("sys.bib.filing", "moved somewhere\r\n");
    EXPECT_THROW(RollBackFiling(dir / "sys.bib.filing", Dirs(dir)), FileError);
    EXPECT_TRUE(dir.Exists("sys.bib.filing"));
}

TEST(FilingJournal, AJournalThatCannotBePutBackAsItStandsTouchesNothing) {
    struct Case {
        const char* legend;
        // Leaves the journal of a cut filing in `dir`; `elsewhere` is another system's.
        std::function<void(const TempDir& dir, const TempDir& elsewhere)> cut;
        std::string refused;
    };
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
            ADD_FAILURE() << "put back";
        } catch (const FilingRefused& error) {
            EXPECT_NE(std::string(error.what()).find(row.refused), std::string::npos)
                << error.what();
            EXPECT_NE(error.Advice().find(dir / "sys.bib.filing"), std::string::npos);
        }
        EXPECT_EQ(ReadTree(dir.Path()), cut);
        EXPECT_EQ(ReadTree(elsewhere.Path()), other);
    }
}

}  // namespace
}  // namespace pelerin
