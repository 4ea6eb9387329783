// The real binary on files that are damaged, odd or not files at all: each ends with a
// sensible outcome or a clear message.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <set>

#include "e2e_support.h"
#include "support/Tree.h"
#include "text/TextList.h"
#include "tools/encoder/RecordScript.h"

namespace pelerin {
namespace {

// On a file that never ends a regression would read on: it is cut off after a few seconds
// instead of being left to fill the memory.
constexpr int kTimeoutSeconds = 5;

ProcessResult RunBounded(const TempDir& dir, const std::vector<std::string>& arguments) {
    ProcessOptions options;
    options.cwd = dir.Path();
    options.timeout_seconds = kTimeoutSeconds;
    std::vector<std::string> argv = arguments;
    argv.insert(argv.begin(), PELERIN_BINARY);
    return RunProcess(argv, options);
}

TEST(BadFiles, TheLookingModesOnWhatIsNotAPlainFile) {
    struct Row {
        const char* legend;
        const char* option;
        const char* file;
        int exit_code;
        std::string err;
    };
    const Row rows[] = {
        // It used to read on until the memory ran out.
        {"--check on an endless device", "--check", "/dev/zero", 74,
         "pelerin: I/O error 22: cannot read \"/dev/zero\": not a regular file\n"},
        // It used to wait for a writer for ever.
        {"--check on a pipe", "--check", "pipe", 74,
         "pelerin: I/O error 22: cannot read \"pipe\": not a regular file\n"},
        {"--check on a directory", "--check", ".", 74,
         "pelerin: I/O error 22: cannot read \".\": not a regular file\n"},
        {"--check through a link to a station file", "--check", "link", 0,
         "pelerin: 2 lines read, 2 kept, 0 remarks\n"},
        {"--decode on a device", "--decode", "/dev/zero", 74,
         "pelerin: I/O error 22: cannot open \"/dev/zero\": not a regular file\n"},
        {"--decode on a pipe", "--decode", "pipe", 74,
         "pelerin: I/O error 22: cannot open \"pipe\": not a regular file\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
        dir.Write("station", "K01 0001 14-03 10:00 1 \r\nK01 0002 14-03 10:10 1 \r\n");
        std::filesystem::create_symlink("station", dir / "link");
        const ProcessResult result = RunBounded(dir, {row.option, row.file});
        EXPECT_EQ(result.exit_code, row.exit_code);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, row.err);
    }
}

const char kTransfer[] =
    "K01 0001 14-03 10:00 +101/1/6\n"
    "K01 0002 14-03 10:10 +102/1/6\n"
    "K01 0003 14-03 10:20 +103/1/6\n";
const std::vector<std::string> kTransferLines = {
    "K01 0001 14-03 10:00 0010.1 ",
    "K01 0002 14-03 10:10 0010.2 ",
    "K01 0003 14-03 10:20 0010.3 ",
};

// Bytes of every value, line ends included, the same on every machine.
std::string Garbage(size_t size) {
    std::mt19937 generator(2026);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    // A short line at the very end is taken for a torn one and dropped by design.
    return bytes + "\r\nend of the garbage\r\n";
}

std::string Repeat(const std::string& text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

std::vector<std::string> LinesOf(const std::string& bytes) {
    TextList list;
    list.LoadFromText(bytes);
    return list.Lines();
}

// Every line of the station, whichever of its archive and month files it went to.
std::set<std::string> StationLines(const Tree& tree) {
    std::set<std::string> lines;
    for (const auto& [name, bytes] : tree) {
        if (name.rfind("data/K01", 0) == 0) {
            for (auto& line : LinesOf(bytes)) {
                lines.insert(std::move(line));
            }
        }
    }
    return lines;
}

TEST(BadFiles, AProcessOnlyRunOnDamagedFiles) {
    const std::string system = SystemFile({"data/", "ttyS0,9600", "", "", "26123", "", "K01"});
    const std::string archive = "data/K0126000.dat";
    const std::string long_line = "K01 0001 14-03 09:00 " + std::string(1 << 20, 'x');
    const std::string no_data =
        ReportPage("sys", {"Sidste datas\xE6t fra : sys <now><BR>", " <BR>",
                           "<FONT COLOR=\"red\">K01         Ingen data fra denne "
                           "m\xE5lestation </FONT><BR>"});
    struct Row {
        const char* legend;
        std::string system;
        std::string transfer;  // data/pakdata/PakData.123
        Tree before;           // more files
        int exit_code;
        std::string err_begins;
        Tree after;                       // files as they must be, run times masked
        std::vector<std::string> absent;  // files the run must not leave
    };
    const std::string transfer = encoder::EncodeScript(kTransfer);
    const Row rows[] = {
        {"a system file with CR alone at the line ends",
         "data/\rttyS0,9600\r\r\r26123\r\rK01\r",
         transfer,
         {},
         0,
         "",
         {{"sys.bib", system}, {"data/rawdata/K0126123.dat", CrLf(kTransferLines)}},
         {}},
        {"an empty transfer",
         system,
         "",
         {},
         0,
         "",
         {{"sys.html", no_data}},
         {"data/rawdata/K0126123.dat", "data/rawdata/ERR26123.DAT", archive}},
        {"a transfer of one marker byte",
         system,
         "\xFC",
         {},
         0,
         "",
         {{"sys.html", no_data}},
         {"data/rawdata/K0126123.dat", "data/rawdata/ERR26123.DAT", archive}},
        // Lines of garbage go to month files named by whatever their month field holds.
        {"a year archive of garbage", system, transfer, {{archive, Garbage(8192)}}, 0, "", {}, {}},
        {"a year archive of one line of a megabyte",
         system,
         transfer,
         {{archive, long_line + "\r\n"}},
         0,
         "",
         {{archive, CrLf({long_line, kTransferLines[0], kTransferLines[1], kTransferLines[2]})}},
         {}},
        {"a year archive with CR alone at the line ends",
         system,
         transfer,
         {{archive, "K01 0001 13-03 10:00 0010.1 \rK01 0002 13-03 10:10 0010.2 \r"}},
         0,
         "",
         {{archive, CrLf({"K01 0001 13-03 10:00 0010.1 ", "K01 0002 13-03 10:10 0010.2 ",
                          kTransferLines[0], kTransferLines[1], kTransferLines[2]})}},
         {}},
        // Longer than any path can be; the directory levels are never walked.
        {"a data directory of 5,000 levels",
         SystemFile({"data/" + Repeat("d/", 5000), "ttyS0,9600", "", "", "26123", "", "K01"}),
         transfer,
         {},
         74,
         "pelerin: I/O error 36: cannot open \"data/d/d/",
         {},
         {"sys.html", "sysrem.html"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        TempDir dir;
        dir.Write("sys.bib", row.system);
        dir.Write("data/pakdata/PakData.123", row.transfer);
        std::filesystem::create_directories(dir / "data/rawdata");
        for (const auto& [name, bytes] : row.before) {
            dir.Write(name, bytes);
        }
        const ProcessResult result = RunPelerin(dir, {"sys", "P"});
        EXPECT_EQ(result.exit_code, row.exit_code) << result.err;
        EXPECT_EQ(result.err.rfind(row.err_begins, 0), 0u) << result.err;
        if (row.err_begins.empty()) {
            EXPECT_EQ(Messages(result.err), "");
        }

        Tree tree = ReadTree(dir.Path());
        for (const auto& [name, bytes] : row.after) {
            EXPECT_EQ(MaskRunTime(tree[name]), bytes) << name;
        }
        for (const auto& name : row.absent) {
            EXPECT_FALSE(dir.Exists(name)) << name;
        }
        if (row.exit_code != 0) {
            EXPECT_EQ(tree["sys.bib"], row.system);
            continue;
        }
        // Nothing of the station is lost, however damaged the archive was; only repeated
        // empty lines go, as the duplicates they are.
        const std::set<std::string> kept = StationLines(tree);
        std::vector<std::string> wanted;
        if (row.transfer == transfer) {
            wanted = kTransferLines;
        }
        if (row.before.count(archive) != 0) {
            for (auto& line : LinesOf(row.before.at(archive))) {
                wanted.push_back(std::move(line));
            }
        }
        for (const auto& line : wanted) {
            EXPECT_TRUE(line.empty() || kept.count(line) != 0) << "lost: " << line.substr(0, 40);
        }
    }
}

TEST(BadFiles, AYearArchiveThatIsAPipeEndsTheRunInsteadOfHoldingIt) {
    const std::string system = SystemFile({"data/", "ttyS0,9600", "", "", "26123", "", "K01"});
    TempDir dir;
    dir.Write("sys.bib", system);
    dir.Write("data/pakdata/PakData.123", encoder::EncodeScript(kTransfer));
    std::filesystem::create_directories(dir / "data/rawdata");
    // It used to wait in the open for a writer, deaf to SIGTERM.
    ASSERT_EQ(::mkfifo((dir / "data/K0126000.dat").c_str(), 0600), 0);
    const ProcessResult result = RunBounded(dir, {"sys", "P"});
    EXPECT_EQ(result.exit_code, 74);
    EXPECT_EQ(Messages(result.err),
              "pelerin: I/O error 22: cannot read \"data/K0126000.dat\": not a regular file\n");
    EXPECT_EQ(dir.Read("sys.bib"), system);
}

}  // namespace
}  // namespace pelerin
