#include <gtest/gtest.h>

#include <string>

#include "app/PendingTransfer.h"
#include "platform/Errors.h"
#include "support/TempDir.h"

namespace pelerin {
namespace {

// The data number of a record names the transfer file to file: five digits and nothing else.
// The signed number is the one the fuzz target found (fuzz/seeds-pending/signed-number).
TEST(PendingRecord, TakesOnlyFiveDigitsForItsDataNumber) {
    struct Case {
        const char* legend;
        const char* number;
        bool taken;
    };
    const Case cases[] = {{"five digits", "06123", true},
                          {"a minus sign", "-6123", false},
                          {"a plus sign", "+6123", false},
                          {"a leading blank", " 6123", false},
                          {"four digits", "6123", false}};
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        dir.Write("sys.bib.pending", std::string("number=") + c.number +
                                         "\r\ndata-directory=d/\r\nprevious-data-directory=d/\r\n"
                                         "new-year=6\r\nold-year=6\r\nyear-changed=0\r\n");
        if (c.taken) {
            const auto pending = LoadPendingTransfer(dir / "sys.bib.pending");
            ASSERT_TRUE(pending.has_value());
            EXPECT_EQ(pending->DataNumber, c.number);
        } else {
            EXPECT_THROW(LoadPendingTransfer(dir / "sys.bib.pending"), FileError);
        }
    }
}

}  // namespace
}  // namespace pelerin
