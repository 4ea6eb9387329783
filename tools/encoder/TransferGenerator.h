// Transfers of a logger that has recorded for a while: stations every ten minutes, a daily
// RSSI record each, and now and then a few stray bytes between records. The state carries on
// where the last transfer ended, so a second transfer continues the first.
#pragma once

#include <cstdint>
#include <string>

namespace pelerin::encoder {

struct GeneratorSettings {
    int stations = 3;  // named K01, K02, ...
    int days = 1;      // days of ten-minute data
    int values = 4;    // values per record, 0 to 15
    bool damage = true;
    uint32_t seed = 1;
};

// The slot the next transfer starts with; every station numbers its records alike.
struct GeneratorState {
    int year = 2026;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int sequence = 1;  // 1 to 9999, then 1 again

    // "2026-01-01 00:00 1"; false when the text is not one.
    bool Parse(const std::string& text);
    std::string Text() const;
};

// Records in time order, all stations of a slot together. Stray bytes never break a record.
std::string GenerateTransfer(const GeneratorSettings& settings, GeneratorState& state);

}  // namespace pelerin::encoder
