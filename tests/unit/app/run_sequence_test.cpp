/*
 * Checks what a run tells the operator and the exit status it leaves. Each test builds its own
 * RunFixture and gets the program from Start; the first goes through the whole of FormCreate,
 * while the others call the close, button and error handlers directly on a program that has not
 * begun its run.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "run_fixture.h"

namespace pelerin {
namespace {

TEST(FormCreate, AnOverwriteWarningShowsInTheLabelAndOnTheRemarksPage) {
    RunFixture run;
    // The system file says 06123 and the run takes the next number, 06124, so this file already
    // has the name the new transfer would use.
    run.dir.Write("d/rawdata/K0106124.dat", "older transfer");
    TPelerin& pelerin = run.Start(
        {run.WriteSystemFile({run.dir / "d/", "ttyS0,9600", "", "", "06123", "", "K01"})});
    pelerin.FormCreate();
    EXPECT_EQ(pelerin.ExitCode(), 0);
    EXPECT_EQ(run.front.warning, "Backup filer bliver overskrevet !!!!!");
    const std::string remarks = run.dir.Read("sysrem.html");
    EXPECT_NE(remarks.find("<BR><BR>\r\n<FONT COLOR=\"red\"><BR>\r\nGamle datafiler"),
              std::string::npos);
    EXPECT_EQ(remarks.find("Ingen bem"), std::string::npos);
    EXPECT_EQ(run.dir.Read("d/rawdata/K0106124.dat"), "older transfer");
}

TEST(FormCreate, ClosingTheWindowClosesThePortAndSetsNoStop) {
    RunFixture run;
    TPelerin& pelerin = run.Start({});
    run.com.OpenPort("ttyS0", 9600, 1, 8, 'N');
    pelerin.FormClose();
    EXPECT_FALSE(run.com.PortOpen());
    EXPECT_FALSE(pelerin.StopRequested);
}

TEST(FormCreate, AnErrorOutranksAnEarlierStopInTheExitStatus) {
    RunFixture run;
    TPelerin& pelerin = run.Start({});
    pelerin.Button1Click();
    EXPECT_EQ(pelerin.ExitCode(), static_cast<int>(ExitStatus::kStopped));
    // Error 28 is ENOSPC on Linux, whose system text ends the message expected below.
    pelerin.PelerinException(FileError(28, "cannot write", "x"));
    EXPECT_EQ(pelerin.ExitCode(), static_cast<int>(ExitStatus::kIoError));
    ASSERT_EQ(run.front.messages.size(), 1u);
    EXPECT_EQ(run.front.messages[0].text,
              "I/O error 28: cannot write \"x\": No space left on device");
    EXPECT_TRUE(run.front.terminating);
}

}  // namespace
}  // namespace pelerin
