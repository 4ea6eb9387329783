/*
 * Runs SortFromData and SortFromList over encoded transfers and checks where each decoded line is
 * filed. A case builds a script with Rec, turns it into bytes with Encode, runs one sorter on a
 * fresh SortRig and compares the rig's station table, error list and RSSI list with texts made by
 * Stored. Where the sorters agree, one set of expectations is run for both; where they differ, in
 * how the table is built and when messages are pumped, each has its own test or its own row. The
 * later tests use the rig's front end and stop flag to fix when the loop steps the bar, pumps and
 * ends.
 */
#include "decode/Sorters.h"

#include <gtest/gtest.h>

#include "unit/decode/SortRig.h"

namespace pelerin {
namespace {

const Sorter kBothSorters[] = {Sorter::kFromData, Sorter::kFromList};

// A record without values of station `code`, and its line as stored.
std::string Rec(const std::string& code, const std::string& sequence,
                const std::string& more = "") {
    // The blank after the time stays when `more` is empty, and the newline ends the record, so
    // calls can be joined with + into one script.
    return code + " " + sequence + " 14-03 09:30 " + more + "\n";
}
// Ends with the blank after the time, because stored values are appended behind it: a record with
// +5/0/1 is expected as this text plus "+00005 ".
std::string Stored(const std::string& code, const std::string& sequence) {
    return code + " " + sequence + " 14-03 09:30 ";
}

using Table = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Entries with lines: the two sorters agree on these when the data names K01 before K02.
Table FilledEntries(const SortRig& rig) {
    // SortFromList keeps an entry for a listed station that sent nothing, and SortFromData has no
    // such entry. Dropping the empty ones lets one expected table serve both.
    Table filled;
    for (auto& entry : rig.Table()) {
        if (!entry.second.empty()) {
            filled.push_back(entry);
        }
    }
    return filled;
}

TEST(Sorters, FileEveryLineInOneStationTheRssiListOrTheErrorList) {
    struct Row {
        const char* legend;
        std::string script;
        Table stations;
        std::vector<std::string> errors;
        std::vector<std::string> rssi;
    };
    // Length and repetition are judged per station, against what that station has stored. In the
    // layout case 0001 fixes K01 at 21 characters, 0002 with "+00005 " has 28 and is refused, and
    // 0003 with 21 is stored again. In the first case the second number of a value is its count of
    // decimals: +1234/1/6 is stored as 0123.4 and -567/2/1 as -05.67.
    const Row rows[] = {
        {"date not accepted: error list, marker kept",
         "K01 0123 31-02 09:30 +1234/1/6 -567/2/1 status=10100101",
         {},
         {"<K01 0123 31-02 09:30 0123.4 -05.67 10100101"},
         {}},
        {"sequence 0000: RSSI list whatever the station, length or repetition",
         Rec("K01", "0000") + Rec("K01", "0000") + Rec("ZZ9", "0000") +
             Rec("k01", "0000", "+1/0/1"),
         {},
         {},
         {Stored("K01", "0000"), Stored("K01", "0000"), Stored("ZZ9", "0000"),
          Stored("k01", "0000") + "+00001 "}},
        {"the same record twice: the second copy is an error",
         Rec("K01", "0001") + Rec("K01", "0001"),
         {{"K01", {Stored("K01", "0001")}}},
         {Stored("K01", "0001")},
         {}},
        {"identical records with another between are both stored",
         Rec("K01", "0001") + Rec("K01", "0002") + Rec("K01", "0001"),
         {{"K01", {Stored("K01", "0001"), Stored("K01", "0002"), Stored("K01", "0001")}}},
         {},
         {}},
        {"a change of layout: the new layout's lines are errors",
         Rec("K01", "0001") + Rec("K01", "0002", "+5/0/1") + Rec("K01", "0003"),
         {{"K01", {Stored("K01", "0001"), Stored("K01", "0003")}}},
         {Stored("K01", "0002") + "+00005 "},
         {}},
        {"a second station: its first line is its last, so a repeat is an error",
         Rec("K01", "0001") + Rec("K02", "0005") + Rec("K02", "0005") + Rec("K01", "0002"),
         {{"K01", {Stored("K01", "0001"), Stored("K01", "0002")}},
          {"K02", {Stored("K02", "0005")}}},
         {Stored("K02", "0005")},
         {}},
        {"each station's first line fixes its own length",
         Rec("K01", "0001") + Rec("K02", "0002", "+5/0/1") + Rec("K02", "0003"),
         {{"K01", {Stored("K01", "0001")}}, {"K02", {Stored("K02", "0002") + "+00005 "}}},
         {Stored("K02", "0003")},
         {}},
        {"lower case and other characters are no station",
         Rec("k01", "0001") + Rec("K0-", "0002"),
         {},
         {Stored("k01", "0001"), Stored("K0-", "0002")},
         {}},
    };
    for (const Sorter sorter : kBothSorters) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(SorterName(sorter)) + ": " + row.legend);
            SortRig rig;
            rig.Run(sorter, Encode(row.script));
            // All three destinations are compared for each script, so a line that is filed twice
            // or lost fails even when its proper list looks right.
            EXPECT_EQ(FilledEntries(rig), row.stations);
            EXPECT_EQ(Texts(rig.ErrorList), row.errors);
            EXPECT_EQ(Texts(rig.RssiList), row.rssi);
        }
    }
}

TEST(SortFromData, TableGrowsInOrderOfFirstAppearance) {
    SortRig rig;
    // This entry has to be gone after the run: K02 is expected at index 0, so SortFromData must
    // empty the table before it files its first line.
    rig.Stations.Append("left from an earlier pass");
    rig.Run(Sorter::kFromData,
            Encode(Rec("K02", "0001") + Rec("K01", "0001", "+5/0/1") + Rec("K09", "0001")));
    EXPECT_EQ(rig.Stations[0].StationCode, "K02");
    EXPECT_EQ(rig.Stations[1].StationCode, "K01");
    EXPECT_EQ(rig.Stations[2].StationCode, "K09");
    const TdataList& k01 = rig.Stations[1];
    EXPECT_EQ(k01.LastLine(), Stored("K01", "0001") + "+00005 ");
    // The length counts the trailing blank: 21 characters for the line without values and 7 for
    // "+00005 " make 28.
    EXPECT_EQ(k01.LineLength, k01.LastLine().size());
    EXPECT_TRUE(k01.Seen);
}

TEST(SortFromList, TableIsTheStationListWhateverTheData) {
    // A line with a trailing blank never matches; a listed code twice gets its lines first.
    SortRig rig({"K03", "K01 ", "K01", "K02", "K01"});
    rig.Run(Sorter::kFromList,
            Encode(Rec("K01", "0001") + Rec("K04", "0001") + Rec("K01", "0002", "+5/0/1")));
    EXPECT_EQ(rig.Stations.Count(), 5u);
    const Table expected = {
        {"K03", {}}, {"K01 ", {}}, {"K01", {Stored("K01", "0001")}}, {"K02", {}}, {"K01", {}}};
    EXPECT_EQ(rig.Table(), expected);
    // K04 is not listed, so its line is an error and adds no entry. K01 0002 is found at index 2
    // but has 28 characters against the 21 fixed by 0001; it is refused there and not offered to
    // the second K01 at index 4.
    EXPECT_EQ(Texts(rig.ErrorList),
              (std::vector<std::string>{Stored("K04", "0001"), Stored("K01", "0002") + "+00005 "}));
    EXPECT_TRUE(rig.Stations[2].Seen);
    EXPECT_FALSE(rig.Stations[3].Seen);
    // A listed station without lines keeps length 0, and LastLine gives an empty text for it
    // instead of reading from an empty list.
    EXPECT_EQ(rig.Stations[3].LineLength, 0u);
    EXPECT_EQ(rig.Stations[3].LastLine(), "");
}

TEST(Sorters, EmptyTransferChangesNoList) {
    for (const Sorter sorter : kBothSorters) {
        SCOPED_TRACE(SorterName(sorter));
        SortRig rig;
        rig.Run(sorter, "");
        // SortFromList takes its entries from the rig's station list, two by default, before any
        // data counts; SortFromData has nothing to make an entry from.
        EXPECT_EQ(rig.Stations.Count(), sorter == Sorter::kFromData ? 0u : 2u);
        EXPECT_EQ(rig.SortedLines(), 0u);
    }
}

// One record of every route: station, bad date, RSSI, unknown or bad code, station.
const std::string kEveryRoute = Rec("K01", "0001") + "K01 0002 31-02 09:30\n" + Rec("K01", "0000") +
                                Rec("k77", "0003") + Rec("K01", "0004");

TEST(Sorters, PumpAfterEveryRecordOrOnlyAfterTheStationLookup) {
    struct Row {
        Sorter sorter;
        long pumps;
    };
    // SortFromData pumps after all five records and the end; SortFromList only after the
    // three that reached the lookup.
    for (const Row& row : {Row{Sorter::kFromData, 6}, Row{Sorter::kFromList, 3}}) {
        SCOPED_TRACE(SorterName(row.sorter));
        SortRig rig;
        rig.Run(row.sorter, Encode(kEveryRoute));
        EXPECT_EQ(rig.front_end.pumps, row.pumps);
        EXPECT_EQ(rig.SortedLines(), 5u);
    }
}

TEST(Sorters, EachRecordStepsTheBarBeforeItPumps) {
    struct Row {
        Sorter sorter;
        std::string calls;
    };
    // Under 100 bytes every record that read something steps; the end reads nothing. The
    // pumps are those of the test above.
    for (const Row& row :
         {Row{Sorter::kFromData, "spspspspspp"}, Row{Sorter::kFromList, "spssspsp"}}) {
        SCOPED_TRACE(SorterName(row.sorter));
        SortRig rig;
        const std::string bytes = Encode(kEveryRoute);
        // The expected texts hold only while the step size, a hundredth of the file in whole
        // bytes, is 0; a longer kEveryRoute would need them worked out anew.
        ASSERT_LT(bytes.size(), 100u);
        rig.Run(row.sorter, bytes);
        EXPECT_EQ(rig.Calls, row.calls);
    }
}

TEST(Sorters, StopFlagEndsAfterTheCurrentRecordPumpedOrNot) {
    for (const Sorter sorter : kBothSorters) {
        SCOPED_TRACE(SorterName(sorter));
        SortRig rig;
        // Set before the run, yet one record is still filed: the flag is looked at after a record,
        // not before the first. That record has a bad date, which SortFromList files without
        // pumping, so the check must not depend on a pump.
        rig.StopRequested = true;
        rig.Run(sorter, Encode("K01 0002 31-02 09:30\n" + Rec("K01", "0001")));
        EXPECT_EQ(rig.ErrorList.Count(), 1u);
        EXPECT_EQ(rig.SortedLines(), 1u);
    }
}

TEST(Sorters, ExitPressedWhilePumpingEndsTheLoopAfterThatRecord) {
    struct Row {
        Sorter sorter;
        size_t sorted;
    };
    // The first pump is after record 1 for SortFromData; for SortFromList after record 1
    // too, the second after record 4.
    for (const Row& row : {Row{Sorter::kFromData, 2}, Row{Sorter::kFromList, 4}}) {
        SCOPED_TRACE(SorterName(row.sorter));
        SortRig rig;
        // Pumps are numbered from 1. Stopping at the second one leaves SortFromData with two
        // records filed and SortFromList with four, since records 2 and 3 do not pump there.
        rig.front_end.on_pump = [&rig](long pump) {
            if (pump == 2) {
                rig.StopRequested = true;
            }
        };
        rig.Run(row.sorter, Encode(kEveryRoute));
        EXPECT_EQ(rig.SortedLines(), row.sorted);
    }
}

TEST(Sorters, TerminatingApplicationEndsTheLoopAtThePump) {
    struct Row {
        Sorter sorter;
        size_t sorted;
    };
    // Two RSSI records in front tell the sorters apart: SortFromData pumps after the first and
    // ends with one line, while SortFromList first pumps after the third record, K01 0001.
    const std::string rssi_first = Rec("K01", "0000") + Rec("K01", "0000") + kEveryRoute;
    for (const Row& row : {Row{Sorter::kFromData, 1}, Row{Sorter::kFromList, 3}}) {
        SCOPED_TRACE(SorterName(row.sorter));
        SortRig rig;
        rig.front_end.terminating = true;
        rig.Run(row.sorter, Encode(rssi_first));
        EXPECT_EQ(rig.SortedLines(), row.sorted);
    }
}

TEST(Sorters, ProgressStepsWhenMoreThanAHundredthOfTheFileWasRead) {
    const std::string record = Encode(Rec("K01", "0001"));  // 12 bytes
    // Zeros before a record yield no line but count as read, so they put the record's end at a
    // chosen byte.
    auto after = [&record](size_t stray) { return std::string(stray, '\0') + record; };
    // 12,345 bytes: step size 123. Records end at 124 (step), 247 (123 past: none) and 259
    // (135 past: step); the zeros to the end are read by the last call, which steps too.
    std::string large = after(124 - 12) + after(123 - 12) + record;
    large += std::string(12345 - large.size(), '\0');
    // Under 100 bytes the step size is 0: every record that read something steps.
    const std::string small = record + record + std::string(3, '\0');
    struct Row {
        const char* legend;
        std::string bytes;
        std::vector<int64_t> step_positions;
    };
    const Row rows[] = {
        {"12,345 bytes", large, {124, 259, 12345}},
        {"27 bytes", small, {12, 24, 27}},
    };
    for (const Sorter sorter : kBothSorters) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(SorterName(sorter)) + ": " + row.legend);
            SortRig rig;
            rig.Run(sorter, row.bytes);
            EXPECT_EQ(rig.front_end.step_positions, row.step_positions);
        }
    }
}

TEST(Sorters, NoDecodedLineIsLostInDamagedInput) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
        // The strides are different primes, so bad codes, RSSI sequences, repeats, bad dates,
        // values and stray bytes meet in changing combinations. At i = 0 every first choice
        // applies at once: k01, 0000, 31-02, a value and stray bytes behind the record.
        const std::string code = i % 7 == 0 ? "k01" : i % 5 == 0 ? "K03" : "K01";
        const std::string sequence = i % 11 == 0 ? "0000" : (i % 13 == 0 ? "0001" : "0002");
        const std::string date = i % 17 == 0 ? "31-02" : "14-03";
        std::string record = code + " " + sequence + " " + date + " 09:30";
        if (i % 3 == 0) {
            record += " +" + std::to_string(i) + "/1/1";
        }
        bytes += Encode(record);
        if (i % 19 == 0) {
            bytes += Hex("FC FE 00");
        }
    }
    // The expected count comes from decoding the same damaged bytes, not from the 300 records
    // written, since damage may cost a record. The lower bound keeps the comparison from passing
    // on a nearly empty result.
    const size_t decoded = DecodeAll(bytes).size();
    ASSERT_GT(decoded, 250u);
    for (const Sorter sorter : kBothSorters) {
        SCOPED_TRACE(SorterName(sorter));
        SortRig rig;
        rig.Run(sorter, bytes);
        EXPECT_EQ(rig.SortedLines(), decoded);
        EXPECT_GT(rig.ErrorList.Count(), 0u);
        EXPECT_GT(rig.RssiList.Count(), 0u);
    }
}

}  // namespace
}  // namespace pelerin
