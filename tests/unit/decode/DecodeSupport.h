// Helpers for the decoder's tests: bytes from hex or record scripts, and whole decodes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "decode/DecodeRecord.h"
#include "decode/TransferReader.h"
#include "tools/encoder/RecordScript.h"

namespace pelerin {

// "FC 11 21" into its bytes.
inline std::string Hex(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    std::string bytes;
    while (words >> word) {
        bytes += static_cast<char>(std::strtoul(word.c_str(), nullptr, 16));
    }
    return bytes;
}

inline std::string Encode(const std::string& script) {
    return encoder::EncodeScript(script);
}

// Reads `bytes`, which must outlive the reader.
inline TransferReader ReaderOf(const std::string& bytes) {
    return TransferReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

struct DecodedRecord {
    std::string line;
    bool date_valid = false;
    int64_t position = 0;  // after the call
};

// Every call up to the one that returns the empty line, that one excluded.
inline std::vector<DecodedRecord> DecodeAllRecords(TransferReader& reader, int year = 2006) {
    std::vector<DecodedRecord> records;
    for (;;) {
        DecodedRecord record;
        DecodeRecord(reader, year, record.line, record.date_valid);
        if (record.line.empty()) {
            return records;
        }
        record.position = reader.Position();
        records.push_back(record);
    }
}

inline std::vector<std::string> DecodeAll(const std::string& bytes, int year = 2006) {
    TransferReader reader = ReaderOf(bytes);
    std::vector<std::string> lines;
    for (const auto& record : DecodeAllRecords(reader, year)) {
        lines.push_back(record.line);
    }
    return lines;
}

}  // namespace pelerin
