#include "decode/Resync.h"

namespace pelerin {

bool Resync(TransferReader& file, RecordHeader& header) {
    for (;;) {
        uint8_t byte = 0;
        do {
            if (!file.ReadByte(byte)) {
                return false;
            }
        } while (!IsRecordMarker(byte));

        uint8_t marker = byte;
        for (;;) {
            if (!file.ReadByte(byte)) {
                return false;
            }
            if (!IsRecordMarker(byte)) {
                break;
            }
            marker = byte;
        }
        const uint8_t length_byte = byte;
        uint8_t count_byte = 0;
        if (!file.ReadByte(count_byte)) {
            return false;
        }
        header = HeaderFromBytes(marker, length_byte, count_byte);
        // A rejected header's count byte is never taken as a marker: the search goes on
        // after it.
        if (header.Acceptable()) {
            return true;
        }
    }
}

}  // namespace pelerin
