// What the process tells the scheduler that started it.
#pragma once

namespace pelerin {

enum class ExitStatus : int {
    kCompleted = 0,
    kUsage = 64,          // unknown option or missing option argument
    kStationSilent = 66,  // filed, but a station is silent (only where the system asks for it)
    kNoAnswer = 69,       // the logger never answered
    kSoftware = 70,       // an error the program did not expect
    kCantCreate = 73,     // --init: the system file exists already
    kIoError = 74,        // a file or the serial device failed
    kInUse = 75,          // another run holds the system; try again later
    kBadSystemFile = 78,  // missing, ambiguous, short or unusable system file
    kDatabase = 79,       // filed, but the station database could not be brought into line
    kStopped = 130,       // stopped by Ctrl-C or SIGTERM (the EXIT button)
};

}  // namespace pelerin
