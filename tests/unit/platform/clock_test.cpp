/*
 * Checks the fixed date and time texts, the limits of valid dates and times, and AddSeconds across
 * a year's end and a leap day.
 */
#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace pelerin {
namespace {

TEST(DateTime, FixedTextsAndMidnightShowsTheDateAlone) {
    EXPECT_EQ(FormatDate({2006, 3, 14, 9, 30, 5}), "14-03-2006");
    EXPECT_EQ(FormatTime({2006, 3, 14, 9, 3, 5}), "09:03:05");
    EXPECT_EQ(FormatDateTime({2006, 3, 14, 9, 30, 0}), "14-03-2006 09:30:00");
    EXPECT_EQ(FormatDateTime({2006, 12, 31, 0, 0, 0}), "31-12-2006");
    // One second past midnight brings the time back.
    EXPECT_EQ(FormatDateTime({2006, 12, 31, 0, 0, 1}), "31-12-2006 00:00:01");
}

TEST(DateTime, CalendarRules) {
    EXPECT_TRUE(IsValidDate(2004, 2, 29));
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    // A century is a leap year only when 400 divides it: 2000 is, 1900 is not.
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
    EXPECT_FALSE(IsValidDate(2006, 2, 29));
    EXPECT_FALSE(IsValidDate(2006, 4, 31));
    EXPECT_FALSE(IsValidDate(2006, 13, 1));
    EXPECT_FALSE(IsValidDate(2006, 0, 1));
    EXPECT_FALSE(IsValidTime(24, 0, 0));
    EXPECT_FALSE(IsValidTime(23, 60, 0));
    EXPECT_TRUE(IsValidTime(23, 59, 59));
    // Thirty of the 45 seconds reach midnight, the other 15 fall in the new year.
    EXPECT_EQ(AddSeconds({2006, 12, 31, 23, 59, 30}, 45), (DateTime{2007, 1, 1, 0, 0, 15}));
    EXPECT_EQ(AddSeconds({2004, 3, 1, 0, 0, 0}, -1), (DateTime{2004, 2, 29, 23, 59, 59}));
}

}  // namespace
}  // namespace pelerin
