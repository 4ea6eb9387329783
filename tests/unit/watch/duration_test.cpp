/*
 * Checks durations read from text such as 1h30m and written back as text. ReadDuration takes whole
 * numbers with units in falling order, or bare seconds, and DurationText keeps at most two
 * neighbouring units, so a round trip may lose part of the time.
 */
#include "watch/Duration.h"

#include <gtest/gtest.h>

namespace pelerin {
namespace {

TEST(Duration, ReadsUnitsAndPlainSecondsAndRefusesTheRest) {
    const struct {
        const char* text;
        bool read;
        // Compared only when the text is read. 36600d is 3162240000 seconds, more than 32 signed
        // bits hold.
        int64_t seconds;
    } cases[] = {
        {"90s", true, 90},
        {"30m", true, 1800},
        {"6h", true, 21600},
        {"2d", true, 172800},
        {"3600", true, 3600},
        {"1d12h", true, 129600},
        {"1h30m15s", true, 5415},
        {"007m", true, 420},
        {"", false, 0},
        {"0", false, 0},
        {"0h", false, 0},
        {"0h0m", false, 0},
        {"-5m", false, 0},
        {"+5m", false, 0},
        {"1.5h", false, 0},
        {"6H", false, 0},
        {"6 h", false, 0},
        {" 6h", false, 0},
        {"6h ", false, 0},
        {"h", false, 0},
        {"6w", false, 0},
        {"30m2h", false, 0},
        {"1h1h", false, 0},
        {"1h30", false, 0},
        {"36600d", true, 36600LL * 86400},
        {"36700d", false, 0},
        {"99999999999999999999999s", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Must still be -1 after a refusal: the output is written only on success.
        int64_t seconds = -1;
        ASSERT_EQ(ReadDuration(c.text, seconds), c.read);
        EXPECT_EQ(seconds, c.read ? c.seconds : -1);
    }
}

TEST(Duration, TextNamesTheTwoLargestUnitsAndReadsBack) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {0, "0s"},        {59, "59s"},    {90, "1m30s"},  {3600, "1h"},
        {3660, "1h1m"},   {3601, "1h"},   {21600, "6h"},  {183600, "2d3h"},
        {183659, "2d3h"}, {172860, "2d"}, {-7200, "-2h"}, {-90, "-1m30s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DurationText(c.seconds), c.text);
        int64_t read = 0;
        // Zero and negative durations have a text, but ReadDuration refuses it.
        if (c.seconds > 0) {
            ASSERT_TRUE(ReadDuration(c.text, read));
            EXPECT_LE(read, c.seconds);
            // 183659 becomes 2d3h and reads back as 183600, 59 seconds short. Beside days the
            // minutes are dropped, so the loss stays below an hour.
            EXPECT_GT(read + 60 * 60, c.seconds);
        }
    }
}

}  // namespace
}  // namespace pelerin
