#include "decode/DecodeRecord.h"

#include "decode/DateTimeCheck.h"
#include "decode/DecodedLine.h"
#include "decode/Record.h"
#include "decode/Resync.h"

namespace pelerin {

void DecodeRecord(TransferReader& transfer_file, int current_year, std::string& line,
                  bool& date_valid) {
    line.clear();
    uint8_t first = 0;
    if (!transfer_file.ReadByte(first)) {
        return;
    }
    // The header is read into the record itself: copied there whole from fields just written,
    // it would wait on those writes once per record.
    Record record;
    RecordHeader& header = record.header;
    if (IsRecordMarker(first)) {
        // The byte after a marker is the length byte even when it is a marker too.
        const uint8_t* length_and_count = transfer_file.Take(2);
        if (length_and_count == nullptr) {
            return;
        }
        header = HeaderFromBytes(first, length_and_count[0], length_and_count[1]);
    } else if (!Resync(transfer_file, header)) {
        return;
    }
    if (!header.Acceptable() && !Resync(transfer_file, header)) {
        return;
    }
    const uint8_t* body = transfer_file.Take(static_cast<size_t>(header.body_length));
    if (body == nullptr) {
        return;
    }
    ParseRecord(body, record);
    WriteDecodedLine(record, line);
    date_valid = IsAcceptedRecordDateTime(record, DateTimeText(line, header), current_year);
}

}  // namespace pelerin
