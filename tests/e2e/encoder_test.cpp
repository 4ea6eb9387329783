// The record encoder as a tool: what it refuses to generate, in words and with a usage status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"

namespace pelerin {
namespace {

// Each row's options are appended to one common command line and run in a fresh folder. Standard
// error is compared whole, so the row with status 0 must also be silent. The first two rows stand
// on either side of the limit: 99 stations are generated, 100 are refused.
TEST(Encoder, RefusesWhatItCannotGenerateAndSaysWhy) {
    const struct {
        std::vector<std::string> options;
        int status;
        const char* says;
    } cases[] = {
        {{"--stations", "99"}, 0, ""},
        {{"--stations", "100"},
         64,
         "pelerin-encode: --stations 100: the stations are named K01 to K99, so there are 1 to "
         "99 of them\n"},
        {{"--flat", "K02"},
         64,
         "pelerin-encode: a flat stretch is one of the shapes: --flat wants --shapes\n"},
        {{"--shapes", "--flat", "K04"},
         64,
         "pelerin-encode: --flat K04 names no value of K01 to K03 (1 to 4)\n"},
        {{"--shapes", "--flat", "K02:"},
         64,
         "pelerin-encode: bad --flat K02:: a station such as K02, or K02:3 for its value 3\n"},
    };
    for (const auto& c : cases) {
        // The last option tells the rows apart in a failure, such as "99" or "K02:".
        SCOPED_TRACE(c.options.back());
        TempDir dir;
        const std::string encode = std::string(PELERIN_TOOLS_DIR) + "/encoder/pelerin-encode";
        std::vector<std::string> argv = {encode, "--generate", "--days", "1", "-o", "out.bin"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        const ProcessResult result = RunProcess(argv, In(dir));
        EXPECT_EQ(result.exit_code, c.status);
        EXPECT_EQ(result.err, c.says);
        // The output file must exist exactly when the status is 0: a refusal may not leave even an
        // empty out.bin behind.
        EXPECT_EQ(dir.Exists("out.bin"), c.status == 0);
    }
}

}  // namespace
}  // namespace pelerin
