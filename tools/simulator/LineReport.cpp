// <asm/termbits.h> gives the rate of any baud setting, standard or not; it cannot share a file
// with <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "tools/simulator/LineReport.h"

namespace pelerin::simulator {

// Reads the settings in one call and builds the text in the order rate, data bits, parity, stop
// bits, mode: 9600 with CS8, no PARENB and no CSTOPB gives "9600 8N1".
std::string DescribeLine(int fd) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        return "unknown";
    }
    std::string text = std::to_string(tio.c_ospeed) + " ";
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            text += '5';
            break;
        case CS6:
            text += '6';
            break;
        case CS7:
            text += '7';
            break;
        default:
            text += '8';
            break;
    }
    text += (tio.c_cflag & PARENB) == 0 ? 'N' : (tio.c_cflag & PARODD) != 0 ? 'O' : 'E';
    text += (tio.c_cflag & CSTOPB) != 0 ? '2' : '1';
    // Raw needs all of these flags off, because a single one left on can echo, translate, drop or
    // hold back bytes.
    const bool raw = (tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 &&
                     (tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP)) == 0 &&
                     (tio.c_oflag & OPOST) == 0;
    return text + (raw ? " raw" : " cooked");
}

}  // namespace pelerin::simulator
