// One run of the program wired to doubles: a test clock, a scripted port with a logger that
// answers at once and sends nothing, and a recording front end, with the system file and data
// directories in a temporary directory.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/Pelerin.h"
#include "support/FakeSerialPort.h"
#include "support/RecordingFrontEnd.h"
#include "support/ScriptedLogger.h"
#include "support/TempDir.h"
#include "support/TestClock.h"

namespace pelerin {

struct RunFixture {
    explicit RunFixture(DateTime now = {2006, 3, 14, 9, 30, 0}) : clock(now) {
        logger.AnswerAttempt(1, "OK\n");
    }

    // Writes "<dir>/sys.bib" from the lines, each followed by CR LF.
    std::string WriteSystemFile(const std::vector<std::string>& lines) {
        std::string bytes;
        for (const auto& line : lines) {
            bytes += line + "\r\n";
        }
        dir.Write("sys.bib", bytes);
        return dir / "sys";
    }

    TPelerin& Start(std::vector<std::string> arguments, RunSettings settings = {}) {
        pelerin = std::make_unique<TPelerin>(com, month_data, front, clock, std::move(arguments),
                                             std::move(settings));
        return *pelerin;
    }

    TempDir dir;
    TestClock clock;
    FakeSerialPort port{&clock};
    RecordingFrontEnd front;
    TComUnit com{port, front, clock};
    ScriptedLogger logger{clock, port};
    TMonthData month_data{clock};
    std::unique_ptr<TPelerin> pelerin;
};

}  // namespace pelerin
