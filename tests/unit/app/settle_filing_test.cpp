// The journal of a filing a run left unfinished: put back while its transfer's record stands,
// let be once the transfer was filed to its end.
#include <gtest/gtest.h>

#include <fstream>

#include "app/PendingTransfer.h"
#include "archive/FilingJournal.h"
#include "support/TempDir.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

struct SettleCase {
    const char* legend;
    std::string journal_names;
    std::string record_number;  // empty: no record
    bool put_back;
    bool done = false;  // the filing completed and was cut while it tidied up
};

TEST(SettleInterruptedFiling, PutsBackOnlyAFilingWhoseTransferIsStillToBeFiled) {
    const SettleCase cases[] = {
        {"a recorded transfer cut short in its filing", "27001 recorded", "27001", true},
        {"a recorded transfer filed to its end, its record cleared", "27001 recorded", "", false},
        {"the record of a later transfer", "27001 recorded", "27002", false},
        {"a transfer that was not acknowledged", "27001", "", true},
        {"a filing that completed, cut while it tidied up", "27001", "27001", false, true},
    };
    for (const SettleCase& row : cases) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        dir.Write("data/K0127000.dat", CrLf({"before"}));
        {
            FilingJournal journal(FilingJournalName(dir / "sys"), row.journal_names);
            journal.Protect({dir / "data/K0127000.dat"});
            journal.Save(dir / "data/K0127000.dat", LineList{"filed"});
        }
        if (row.done) {
            std::ofstream(dir / "sys.bib.filing", std::ios::app) << "done\r\n";
        }
        if (!row.record_number.empty()) {
            SavePendingTransfer(
                PendingRecordName(dir / "sys"),
                {row.record_number, {dir / "data/", dir / "data/", 27, 27, false, {}}});
        }
        EXPECT_EQ(SettleInterruptedFiling(dir / "sys", dir / "data/", [](const std::string&) {}),
                  row.put_back);
        EXPECT_EQ(dir.Read("data/K0127000.dat"), CrLf({row.put_back ? "before" : "filed"}));
        EXPECT_FALSE(dir.Exists("sys.bib.filing"));
        EXPECT_FALSE(dir.Exists("data/.K0127000.dat.undo"));
    }
}

}  // namespace
}  // namespace pelerin
