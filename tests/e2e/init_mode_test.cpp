// pelerin --init: a starter system file, tried by a normal run against the simulator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "e2e_support.h"
#include "normal_run_support.h"
#include "support/Simulator.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

TEST(InitMode, WritesASystemFileWithWhichANormalRunCompletes) {
    const std::string day = Today();
    const std::string year = std::to_string(ThisYear());
    const std::string yy = year.substr(2);
    TempDir dir;
    dir.Write("transfer.bin", GeneratedTransfer());
    Simulator logger(dir, {"--transfer", "transfer.bin"});

    // No baud rate: 9600, which the simulator reports back.
    const ProcessResult init = RunPelerin(dir, {"--init", "sys", logger.Link(), "."});
    EXPECT_EQ(init.exit_code, 0) << init.err;
    EXPECT_EQ(init.err, "");
    EXPECT_NE(init.out.find("\n    pelerin sys\n"), std::string::npos) << init.out;
    EXPECT_EQ(dir.Read("sys.bib"), SystemFile({"./DATA" + year + "/", logger.Link() + ",9600", "",
                                               "", yy + "000", "", "*"}));

    const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, In(dir));
    SKIP_IF_THE_DATE_TURNED(day);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(logger.Wait().err.find(" line 9600 8N1 raw\n"), std::string::npos);
    EXPECT_EQ(dir.Read("sys.bib"), SystemFile({"./DATA" + year + "/", logger.Link() + ",9600", "",
                                               "", yy + "001", "", "*"}));
    EXPECT_TRUE(dir.Exists("DATA" + year + "/K01" + yy + "000.dat"));
    EXPECT_TRUE(dir.Exists("DATA" + year + "/rawdata/K01" + yy + "001.dat"));
}

TEST(InitMode, WritesTheInstalledExampleForTheREADMEsLogger) {
    const std::string day = Today();
    TempDir dir;
    const ProcessResult init =
        RunPelerin(dir, {"--init", "nord.bib", "/dev/ttyUSB0,9600", "/srv/maaling/nord/"});
    SKIP_IF_THE_DATE_TURNED(day);
    EXPECT_EQ(init.exit_code, 0) << init.err;
    std::ifstream in(std::string(PELERIN_TEST_DATA_DIR) + "/../../dist/example.bib",
                     std::ios::binary);
    std::string example(std::istreambuf_iterator<char>(in), {});
    ASSERT_FALSE(example.empty());
    const std::string year = std::to_string(ThisYear());
    example.replace(example.find("2026"), 4, year);
    example.replace(example.find("26000"), 2, year.substr(2));
    EXPECT_EQ(dir.Read("nord.bib"), example);
}

struct Refusal {
    const char* legend;
    std::vector<std::string> arguments;
    const char* existing;  // sys.bib before, or nullptr
    bool read_only_dir;    // run as an unprivileged user in a folder it may not write
    int exit_code;
    const char* err_begins;
};

TEST(InitMode, RefusesAsTheRowsSayAndLeavesTheFolderAsItWas) {
    const Refusal refusals[] = {
        {"an existing system file",
         {"sys", "ttyS0", "data"},
         "old\r\n",
         false,
         73,
         "pelerin: --init: sys.bib exists already;"},
        {"the same file named with its suffix",
         {"sys.bib", "ttyS0", "data"},
         "old\r\n",
         false,
         73,
         "pelerin: --init: sys.bib exists already;"},
        {"a baud rate that is not offered",
         {"sys", "ttyS0,9601", "data"},
         nullptr,
         false,
         64,
         "pelerin: --init: baud rate 9601 is not one of 110 300"},
        {"a device a run would take for an internet system",
         {"sys", "dev/ttyS0", "data"},
         nullptr,
         false,
         64,
         "pelerin: --init: DEVICE dev/ttyS0 is neither"},
        {"a data folder that is not plain ASCII",
         {"sys", "ttyS0", "m\xC3\xA5ling"},
         nullptr,
         false,
         64,
         "pelerin: --init: DIR m\xC3\xA5ling is not"},
        {"a folder it may not write",
         {"sys", "ttyS0", "data"},
         nullptr,
         true,
         74,
         "pelerin: I/O error 13: cannot write"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.legend);
        TempDir dir;
        if (refusal.existing != nullptr) {
            dir.Write("sys.bib", refusal.existing);
        }
        if (refusal.read_only_dir) {
            ::chmod(dir.Path().c_str(), 0555);
        }
        std::vector<std::string> arguments = refusal.arguments;
        arguments.insert(arguments.begin(), "--init");
        const ProcessResult result = RunPelerin(dir, arguments, refusal.read_only_dir);
        EXPECT_EQ(result.exit_code, refusal.exit_code) << result.err;
        EXPECT_EQ(result.err.rfind(refusal.err_begins, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        const Tree left = ReadTree(dir.Path());
        EXPECT_EQ(left.size(), refusal.existing != nullptr ? 1u : 0u);
        if (refusal.existing != nullptr) {
            EXPECT_EQ(dir.Read("sys.bib"), refusal.existing);
        }
    }
}

}  // namespace
}  // namespace pelerin
