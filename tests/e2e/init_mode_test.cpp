// pelerin --init: a starter system file, tried by a normal run against the simulator.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e_support.h"
#include "normal_run_support.h"
#include "store_support.h"
#include "support/Simulator.h"
#include "support/Tree.h"

namespace pelerin {
namespace {

// The file that --init writes is handed unchanged to a normal run, and then read again to see what
// the run altered in it. The simulator starts first because its link is the device name that goes
// into the file.
TEST(InitMode, WritesASystemFileWithWhichANormalRunCompletes) {
    const std::string day = Today();
    const std::string year = std::to_string(ThisYear());
    // The last two digits of the year lead the data number: 2026 gives "26", so a new file holds
    // 26000.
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
    // The run may change nothing but the data number, which goes up by one: from 26000 to 26001 in
    // 2026.
    EXPECT_EQ(dir.Read("sys.bib"), SystemFile({"./DATA" + year + "/", logger.Link() + ",9600", "",
                                               "", yy + "001", "", "*"}));
    // The two files carry different numbers: the one in the data directory has the number from
    // before the run, the one in rawdata the number after it. In 2026 these are K0126000.dat and
    // rawdata/K0126001.dat.
    EXPECT_TRUE(dir.Exists("DATA" + year + "/K01" + yy + "000.dat"));
    EXPECT_TRUE(dir.Exists("DATA" + year + "/rawdata/K01" + yy + "001.dat"));
}

// Each row is checked twice: by the first line of the system file, and by following the printed
// command and looking where the data directory turns up. The second check shows that the path in
// the file suits the folder the run is started from, which need not be the one --init was started
// in.
TEST(InitMode, ARelativeDirIsTheFolderItNamesFromWhereInitWasStarted) {
    const struct {
        const char* legend;
        const char* name;
        const char* dir;   // typed relative to where --init starts
        const char* line;  // line 1 of the system file; "@" stands for the test's folder
        const char* data;  // where a run that follows the printed command makes its data
    } cases[] = {
        {"the system file's own folder", "sub/nord", "sub", "./DATA2026/", "sub/DATA2026"},
        {"a folder inside it, with . and a trailing /", "./sub/nord", "sub/./data/",
         "data/DATA2026/", "sub/data/DATA2026"},
        {"a folder beside it", "sub/nord", "other", "@/other/DATA2026/", "other/DATA2026"},
        {"a system file in the current folder", "nord", "sub", "sub/DATA2026/", "sub/DATA2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        std::filesystem::create_directories(dir / "sub");
        // With a fixed clock the rows can spell out DATA2026 whatever the year of the test.
        const std::string at = "2026-03-14 10:00:00";
        const ProcessResult init = RunProcess(
            {PELERIN_BINARY, "--init", c.name, "ttyPELERIN-NONE", c.dir}, FakedIn(dir, at));
        ASSERT_EQ(init.exit_code, 0) << init.err;
        // A row with "@" expects an absolute path. The temporary folder's name is known only now,
        // so it replaces that one character: "@/other/DATA2026/" becomes the folder followed by
        // "/other/DATA2026/". The canonical form has symbolic links resolved.
        std::string line = c.line;
        if (line[0] == '@') {
            line = std::filesystem::canonical(dir.Path()).string() + line.substr(1);
        }
        const std::string system = std::string(c.name) + ".bib";
        // The line end is compared too, so a longer path that merely begins as expected fails.
        EXPECT_EQ(dir.Read(system).substr(0, line.size() + 2), line + "\r\n");

        // The printed command: "cd FOLDER && pelerin SYSTEM", or "pelerin SYSTEM".
        const size_t start = init.out.rfind("\n    ");
        // The search runs from the end, so the last indented line is taken as the command; the 5
        // skipped below are the newline and four spaces.
        ASSERT_NE(start, std::string::npos) << init.out;
        std::string next = init.out.substr(start + 5);
        next = next.substr(0, next.find('\n'));
        ProcessOptions options = FakedIn(dir, at);
        // For "cd sub && pelerin nord" the separator is found at 6: the three characters from 3
        // give the folder "sub", and the text from 10 on is "pelerin nord". Without "cd" the run
        // stays in the test's folder.
        if (next.rfind("cd ", 0) == 0) {
            const size_t and_then = next.find(" && ");
            options.cwd = dir / next.substr(3, and_then - 3);
            next = next.substr(and_then + 4);
        }
        // The name is cut off after these 8 characters, so the test must stop here if the command
        // has another form.
        ASSERT_EQ(next.rfind("pelerin ", 0), 0u) << next;
        // The device is not there: the run ends once it has made the data directory.
        const ProcessResult run = RunProcess({PELERIN_BINARY, next.substr(8)}, options);
        EXPECT_EQ(run.exit_code, 74) << run.err;
        EXPECT_TRUE(dir.Exists(std::string(c.data) + "/rawdata")) << run.err;
        // This folder would appear if "sub" were written as typed and then taken from inside sub,
        // where the system file of the first row lies.
        EXPECT_FALSE(dir.Exists("sub/sub"));
    }
}

TEST(InitMode, WritesTheInstalledExampleForTheREADMEsLogger) {
    const std::string day = Today();
    TempDir dir;
    const ProcessResult init =
        RunPelerin(dir, {"--init", "nord.bib", "/dev/ttyUSB0,9600", "/srv/maaling/nord/"});
    SKIP_IF_THE_DATE_TURNED(day);
    EXPECT_EQ(init.exit_code, 0) << init.err;
    // Binary mode keeps the bytes as they are, for the comparison below covers the line ends too.
    std::ifstream in(std::string(PELERIN_TEST_DATA_DIR) + "/../../dist/example.bib",
                     std::ios::binary);
    std::string example(std::istreambuf_iterator<char>(in), {});
    // A file that cannot be opened also gives an empty string. Going on would make the searches
    // below find nothing, and replace() throws on such a position.
    ASSERT_FALSE(example.empty());
    const std::string year = std::to_string(ThisYear());
    example.replace(example.find("2026"), 4, year);
    // Only the first two of the five digits are replaced, so in 2027 26000 becomes 27000.
    example.replace(example.find("26000"), 2, year.substr(2));
    EXPECT_EQ(dir.Read("nord.bib"), example);
}

// One name is followed through the run's output, the metrics, the database, the graph page and the
// status check. Each must show the letter as the same two bytes that were given to --init.
TEST(InitMode, AUtf8SystemNameIsShownAsItIsFromInitToTheCheck) {
    TempDir dir;
    // The metrics get a folder of their own so that the first entry found in it is the metrics
    // file, whose name need not be known here.
    const TempDir metrics;
    const ProcessOptions at = FakedIn(dir, "2026-03-14 10:00:00");
    const std::string name = "vest-\xC3\xB8";
    ASSERT_EQ(RunProcess({PELERIN_BINARY, "--init", name, "ttyPELERIN-NONE", "."}, at).exit_code,
              0);
    // The record is laid out beforehand as a packed file, since the system names a device that is
    // not there. It is stamped 09:50, ten minutes before the faked start of both the run and the
    // status check.
    dir.Write("DATA2026/pakdata/PakData.000",
              encoder::EncodeScript(Script({R("K01", "0001", "14-03", "09:50", 1)})));
    // create_directory makes just the last folder of a path, so DATA2026 has to exist by now; the
    // file written above lies in it.
    std::filesystem::create_directory(dir / "DATA2026/rawdata");
    const ProcessResult run =
        RunProcess({PELERIN_BINARY, "--metrics", metrics.Path(), name, "P"}, at);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.rfind("14-03-2026 :  vest-ø\n", 0), 0u) << run.out;
    const auto prom = std::filesystem::directory_iterator(metrics.Path())->path();
    EXPECT_NE(metrics.Read(prom.filename()).find("pelerin_last_run_exit_status{system=\"vest-ø\""),
              std::string::npos);
    EXPECT_EQ(SqliteValue(dir / (name + ".sqlite"), "SELECT DISTINCT system FROM pelerin_health"),
              "vest-ø");
    EXPECT_NE(dir.Read(name + "graf.html").find("<h1>Grafer for vest-ø</h1>"), std::string::npos);
    const ProcessResult check = RunProcess({PELERIN_BINARY, "--status", name}, at);
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(check.out.rfind("PELERIN OK - vest-ø: 1 station reports;", 0), 0u) << check.out;
}

struct Refusal {
    const char* legend;
    std::vector<std::string> arguments;
    // A null pointer means that no file is laid out, and the folder must then be empty afterwards
    // as well.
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
        // This comes after the file is written, as mode 0555 takes away the right to create files.
        // Root is not held back by the mode, hence the unprivileged user for the same row.
        if (refusal.read_only_dir) {
            ::chmod(dir.Path().c_str(), 0555);
        }
        std::vector<std::string> arguments = refusal.arguments;
        arguments.insert(arguments.begin(), "--init");
        const ProcessResult result = RunPelerin(dir, arguments, refusal.read_only_dir);
        EXPECT_EQ(result.exit_code, refusal.exit_code) << result.err;
        // Just the beginning of the message is fixed; what follows it is free to change.
        EXPECT_EQ(result.err.rfind(refusal.err_begins, 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        const Tree left = ReadTree(dir.Path());
        // The count catches any stray file, such as a half-written system file or a data directory
        // made before the refusal.
        EXPECT_EQ(left.size(), refusal.existing != nullptr ? 1u : 0u);
        if (refusal.existing != nullptr) {
            EXPECT_EQ(dir.Read("sys.bib"), refusal.existing);
        }
    }
}

}  // namespace
}  // namespace pelerin
