// The line misbehaves: every byte that came is stored, and the run ends as the design says.
#include <mutex>

#include "Scene.h"
#include "support/Simulator.h"

namespace pelerin {
namespace {

struct LineFault {
    const char* legend;
    std::vector<std::string> options;
    int exit_code;
    bool acknowledged;
};

TEST(LineFaults, EveryByteThatCameIsStoredAndTheRunEndsAsDesigned) {
    // Three stations, four days, a few stray bytes between records.
    const LineFault cases[] = {
        {"garbage before the first record and between records", {"--garbage", "300"}, 0, true},
        // Short of the 6 s of silence by more than a loaded machine is late to resume.
        {"a pause of 5.5 s mid-stream", {"--pause-at", "20000:5500", "--baud", "115200"}, 0, true},
        {"a logger that answers T but never streams", {"--short", "0"}, 0, false},
        {"bytes faster than they are taken: the ring full for a while", {"--days", "120"}, 0, true},
        {"a hang-up mid-stream", {"--hang-up-at", "20000", "--baud", "115200"}, 74, false},
    };
    std::mutex report;
    const std::string day = Today();
    InParallel(static_cast<int>(std::size(cases)), 5, [&](int i) {
        const LineFault& c = cases[i];
        TempDir dir;
        std::vector<std::string> options = {"--days", "4", "--sent", "sent.bin", "--quiet", "10"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Simulator logger(dir, options);
        dir.Write("sys.bib", SystemFile({"data/", logger.Link() + ",9600", "", "",
                                         NumberOfThisYear(41), "", "*"}));
        const ProcessResult run = RunProcess({PELERIN_BINARY, "sys"}, In(dir));
        const ProcessResult heard = logger.Wait();
        const std::string sent = dir.Read("sent.bin");
        const std::string stored = dir.Read("data/pakdata/PakData.042");
        std::lock_guard<std::mutex> lock(report);
        if (Today() != day) {
            std::printf("[ skipped  ] %s: the date turned while the program ran\n", c.legend);
            return;
        }
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
        EXPECT_EQ(stored.size(), sent.size());
        EXPECT_TRUE(stored == sent) << "bytes lost or changed";
        EXPECT_EQ(heard.err.find(" O\n") != std::string::npos, c.acknowledged) << heard.err;
        std::printf("[ figures  ] %s: %zu bytes sent, %zu stored\n", c.legend, sent.size(),
                    stored.size());
    });
}

}  // namespace
}  // namespace pelerin
