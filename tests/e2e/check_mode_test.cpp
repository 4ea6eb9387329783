/*
 * Runs the built program with --check on one small station file after another and compares the
 * exit status, both output streams and the file itself with a table of cases. Each case gets a
 * fresh temporary directory, so nothing carries over to the next. Remarks are expected on standard
 * output, the closing count or the I/O error on standard error.
 */
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "platform/Clock.h"

namespace pelerin {
namespace {

struct CheckRun {
    const char* legend;
    const char* file;  // nullptr: no file at all
    int exit_code;
    std::string out;
    std::string err_begins;
    std::string counts;  // the last line when the file was read
};

TEST(CheckMode, PrintsTheRemarksOfAStationFileAndLeavesItAlone) {
    // Lines carry no year: the remarks show the year of the machine's clock.
    const std::string day = Today();
    const std::string year = std::to_string(ThisYear());
    // The lines end in CR LF, LF alone or CR alone, and the expected 8 lines read hold only if
    // each of these ends a line. The 6 remarks match the printed lines: the date error takes two,
    // the other four remarks one each.
    const char* const station =
        "K01 0100 14-03 10:00 0012.3 \r\n"
        "K01 0101 14-03 10:10 0012.4 \r\n"
        "K01 0101 14-03 10:10 0012.4 \r\n"
        "K01 0050 14-03 09:00 0012.5 \r\n"
        "K01 0104 14-03 10:40 0012.6 \r\n"
        "K01 0105 \xE6\xF8-03 10:50 0012.7 \n"
        "K01 0001 15-03 00:00 0012.8 \r"
        "K01 0002 15-03 00:10 0012.9 \r\n";
    const CheckRun runs[] = {
        {"remarks, one per line, in Windows-1252", station, 0,
         "Data dublet  K01 0101 14-03 10:10 0012.4 \n"
         "Koks i data : K01 0050 14-03 09:00 0012.5 \n"
         "Hul i data     : 0101  14-03-" +
             year + " 10:10:00 - 0104  14-03-" + year +
             " 10:40:00\n"
             "Dato tid eller udsnr fejl \n"
             "K01 0105 \xE6\xF8-03 10:50 0012.7 \n"
             "Genstart       : 15-03-" +
             year + "\n",
         "", "8 lines read, 6 kept, 6 remarks"},
        {"a clean file says nothing", "K01 0001 14-03 10:00 1 \r\nK01 0002 14-03 10:10 1 \r\n", 0,
         "", "", "2 lines read, 2 kept, 0 remarks"},
        {"an empty file says nothing", "", 0, "", "", "0 lines read, 0 kept, 0 remarks"},
        {"a file that is not there", nullptr, 74, "", "pelerin: I/O error 2", ""},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.legend);
        TempDir dir;
        if (run.file != nullptr) {
            dir.Write("K0107000.dat", run.file);
        }
        const ProcessResult result = RunPelerin(dir, {"--check", "K0107000.dat"});
        // Must follow the run, since the expected year was taken before it; a skip leaves the
        // whole test, remaining cases included.
        SKIP_IF_THE_DATE_TURNED(day);
        EXPECT_EQ(result.exit_code, run.exit_code);
        EXPECT_EQ(result.out, run.out);
        // An empty err_begins matches any text, so the block below is what pins standard error for
        // those cases.
        EXPECT_EQ(result.err.rfind(run.err_begins, 0), 0u) << result.err;
        if (run.err_begins.empty()) {
            EXPECT_EQ(Messages(result.err), "");
            EXPECT_EQ(LastWord(result.err), run.counts);
        }
        if (run.file != nullptr) {
            EXPECT_EQ(dir.Read("K0107000.dat"), run.file);
        }
    }
}

}  // namespace
}  // namespace pelerin
