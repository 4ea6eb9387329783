// The processing pass over bad input, run with the test clock so nothing waits.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "run_fixture.h"
#include "support/Tree.h"
#include "tools/encoder/RecordScript.h"

namespace pelerin {
namespace {

// A process-only run of "sys" with data directory "data/" and the transfer of number 07123.
struct PassFixture : RunFixture {
    PassFixture(std::vector<std::string> stations, const std::string& script) {
        std::vector<std::string> lines = {dir / "data/", "ttyS0,9600", "", "", "07123", ""};
        lines.insert(lines.end(), stations.begin(), stations.end());
        system_name = WriteSystemFile(lines);
        dir.Write("data/pakdata/PakData.123", encoder::EncodeScript(script));
        // Process-only mode makes no directories itself, so rawdata has to be there before the
        // pass writes its sorted files and its error file into it.
        std::filesystem::create_directories(dir / "data/rawdata");
    }
    // FormCreate carries the whole pass through before it returns, so a test can look at the
    // files, the log and the exit status straight after this call. The program belongs to the
    // fixture and lives until the next Start.
    TPelerin& Run() {
        TPelerin& run = Start({system_name, "P"});
        run.FormCreate();
        return run;
    }
    std::string system_name;
};

// Records of K01 ten minutes apart from 1 March, numbered from 1.
std::string TenMinuteScript(int count) {
    std::string script;
    for (int i = 0; i < count; ++i) {
        char line[64];
        // A day holds 144 ten-minute steps. For i = 150 the line is "K01 0151 02-03 01:00
        // +150/1/6": 150 / 144 gives the second day, 150 / 6 % 24 gives hour 1 and 150 % 6 gives
        // minute 0. Dates stay within March up to 4464 records.
        std::snprintf(line, sizeof line, "K01 %04d %02d-03 %02d:%02d +%d/1/6\n", i + 1, 1 + i / 144,
                      i / 6 % 24, i % 6 * 10, i % 1000);
        script += line;
    }
    return script;
}

TEST(ProcessData, AFolderThatCannotBeWrittenEndsTheRunAndLeavesEveryFileWhole) {
    const std::string k01 =
        "K01 0001 14-03 10:00 +1/1/6\nK01 0002 14-03 10:10 +2/1/6\nK01 0003 01-04 10:20 +3/1/6\n";
    const std::string archive = CrLf({"K01 0000 13-03 23:50 0000.1 "});
    struct Case {
        const char* legend;
        const char* blocked;  // a file where the pass needs a directory or a file of its own
    };
    // The error file comes after the station was filed: what the pass filed is put back.
    const Case cases[] = {
        {"rawdata folder", "data/rawdata"},
        {"month file", "data/K010703m.dat/x"},
        {"error file", "data/rawdata/ERR07123.DAT/x"},
    };
    // Each row gets a fixture and a directory of its own, so nothing a failed pass leaves can
    // reach the next row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        // K09 is not in the system file, so its record is bound for the error file. Without it the
        // third row would have no error file to block.
        PassFixture run({"K01"}, k01 + "K09 0001 14-03 10:00 +1/1/6\n");
        // The fixture made rawdata as a directory. It has to go before the first row can put a
        // plain file under that name; the third row gets it back as the parent of its blocker.
        std::filesystem::remove_all(run.dir / "data/rawdata");
        run.dir.Write("data/K0107000.dat", archive);
        // Writing a path that ends in "/x" turns the month file's or error file's own name into a
        // directory, which cannot be opened as a file.
        run.dir.Write(c.blocked, "in the way");
        const std::string system = run.dir.Read("sys.bib");

        TPelerin& pelerin = run.Run();
        EXPECT_EQ(pelerin.ExitCode(), static_cast<int>(ExitStatus::kIoError));
        ASSERT_EQ(run.front.messages.size(), 1u);
        EXPECT_EQ(run.front.messages[0].text.rfind("I/O error ", 0), 0u);
        EXPECT_EQ(run.dir.Read(c.blocked), "in the way");
        EXPECT_EQ(run.dir.Read("sys.bib"), system);
        EXPECT_EQ(run.dir.Read("data/K0107000.dat"), archive);
        // In the month file row that name is the blocking directory itself, which rightly stays,
        // so only the other rows can ask for its absence.
        if (std::string(c.blocked) != "data/K010703m.dat/x") {
            EXPECT_FALSE(run.dir.Exists("data/K010703m.dat")) << "the month file the pass made";
        }
        // A journal left here would make a later run put the filing back a second time.
        EXPECT_FALSE(run.dir.Exists("sys.bib.filing"));
        EXPECT_FALSE(run.dir.Exists("sys.html"));
        EXPECT_FALSE(run.dir.Exists("sysrem.html"));
    }
}

TEST(ProcessData, StationCodesThatNameNoFileOrCarryBlanksMatchNothing) {
    // Each odd code has a record that begins with the same characters, so an empty result comes
    // from the code being refused and not from a lack of data.
    PassFixture run({"K01 ", "K/1", "../"},
                    "K01 0001 14-03 10:00 +1/1/6\nK/1 0001 14-03 10:00 +1/1/6\n"
                    "../ 0001 14-03 10:00 +1/1/6\n");
    TPelerin& pelerin = run.Run();
    EXPECT_EQ(pelerin.ExitCode(), 0);
    const Tree tree = ReadTree(run.dir / "data");
    EXPECT_EQ(tree.size(), 2u);  // the transfer file and the error file
    EXPECT_EQ(tree.at("rawdata/ERR07123.DAT"),
              CrLf({"K01 0001 14-03 10:00 0000.1 ", "K/1 0001 14-03 10:00 0000.1 ",
                    "../ 0001 14-03 10:00 0000.1 "}));
    const std::string report = run.dir.Read("sys.html");
    for (const char* code : {"K01 ", "K/1", "../"}) {
        EXPECT_NE(report.find(std::string("<FONT COLOR=\"red\">") + code + "         Ingen"),
                  std::string::npos)
            << code;
    }
}

TEST(ProcessData, ADamagedYearArchiveIsFiledWithRemarksForWhatCannotBeRead) {
    PassFixture run({"K01"}, "K01 0003 14-03 10:20 +3/1/6\nK01 0004 14-03 10:30 +4/1/6\n");
    // This line has a station and a number but a megabyte of x where the date should be.
    const std::string long_line = "K01 0002 " + std::string(1 << 20, 'x');
    // The length is given because the bytes hold a NUL: built from the pointer alone, the string
    // would end after two bytes.
    const std::string binary("\x01\xFF\x00\xFE binary", 11);
    run.dir.Write("data/K0107000.dat",
                  "K01 0001 14-03 10:00 0000.1 \r" + binary + "\r" + long_line + "\r");
    TPelerin& pelerin = run.Run();
    EXPECT_EQ(pelerin.ExitCode(), 0);
    TextList archive;
    archive.LoadFromFile(run.dir / "data/K0107000.dat");
    // Three old lines, ended by CR alone, and the two new records. The damaged lines keep their
    // places and their bytes.
    EXPECT_EQ(archive.Count(), 5u);
    // Comparing inside EXPECT_TRUE keeps the raw bytes and the megabyte line out of a failure
    // message.
    EXPECT_TRUE(archive.Get(1) == binary);
    EXPECT_TRUE(archive.Get(2) == long_line);
    const std::string remarks = run.dir.Read("sysrem.html");
    EXPECT_NE(remarks.find("Dato tid eller udsnr fejl <BR>\r\n" + binary + "<BR>"),
              std::string::npos);
    EXPECT_NE(remarks.find("Dato tid eller udsnr fejl <BR>\r\nK01 0002 xxx"), std::string::npos);
}

TEST(ProcessData, ExitDuringSortingFilesWhatWasSortedAndRewritesTheSystemFile) {
    PassFixture run({"K01"}, TenMinuteScript(1000));
    // Time moves on a millisecond a pump; EXIT comes when the bar is a tenth of the way.
    run.front.on_pump = [&](long) {
        run.clock.Advance(1);
        if (run.front.steps >= 10) {
            run.front.PressExit();
        }
    };
    TPelerin& pelerin = run.Run();
    EXPECT_EQ(pelerin.ExitCode(), static_cast<int>(ExitStatus::kStopped));
    TextList rawdata;
    rawdata.LoadFromFile(run.dir / "data/rawdata/K0107123.dat");
    // The bar has 100 steps for 1000 records, so ten steps stand for about 100 sorted records. The
    // upper bound shows that the sorting stopped soon after EXIT.
    EXPECT_GE(rawdata.Count(), 100u);
    EXPECT_LT(rawdata.Count(), 200u);
    EXPECT_TRUE(run.dir.Exists("data/K0107000.dat"));
    // The last record that was sorted must also be in the report, so a stop loses nothing between
    // sorting and filing.
    EXPECT_NE(run.dir.Read("sys.html").find(rawdata.Lines().back() + "<BR>"), std::string::npos);
    EXPECT_EQ(run.dir.Read("sys.bib"),
              CrLf({run.dir / "data/", "ttyS0,9600", "", "", "07123", "", "K01"}));
}

TEST(ProcessData, TheProgressBarRunsOverTheFileAndTheLogSaysWhenTheCheckBegins) {
    PassFixture run({"K01"}, TenMinuteScript(40));
    run.Run();
    EXPECT_EQ(run.front.progress.Max(), 100);
    EXPECT_GE(run.front.steps, 39);
    EXPECT_LE(run.front.steps, 100);
    ASSERT_EQ(run.front.log.size(), 2u);
    EXPECT_EQ(run.front.log[1], "Check af data");
    // The two seconds' pause between sorting and filing.
    EXPECT_GE(run.clock.WaitedMs(), 2000u);
}

}  // namespace
}  // namespace pelerin
