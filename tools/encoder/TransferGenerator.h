// Transfers of a logger that has recorded for a while: stations every ten minutes, a daily
// RSSI record each, and now and then a few stray bytes between records. The state carries on
// where the last transfer ended, so a second transfer continues the first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelerin::encoder {

// The stations are named K01 to K99, so no more than this many have codes of their own.
constexpr int kMostStations = 99;

// A stretch of readings that stay at one value, as a stuck sensor gives: over the last day up
// to the transfer's last record, of one station's value (1 to 15) or, with value 0, of all.
struct FlatStretch {
    int station = 1;
    int value = 0;
};

struct GeneratorSettings {
    int stations = 3;  // named K01, K02, ..., at most kMostStations
    int days = 1;      // days of ten-minute data
    int values = 4;    // values per record, 0 to 15
    bool damage = true;
    uint32_t seed = 1;
    // Values a station shows (a daily cycle, slow drifts, a step, showers; StationShapes.h)
    // instead of noise. A record then depends only on the seed, its station and its slot, never
    // on the transfer that carries it.
    bool shapes = false;
    std::vector<FlatStretch> flat;  // with shapes only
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

// A logger's wall clock, to the minute.
struct WallClock {
    int year = 2026;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
};

// What is wrong with the settings, in words for the tool to print; empty when nothing is.
std::string SettingsProblem(const GeneratorSettings& settings);

// Reads "K02" or "K02:3" (the station's value 3); false for anything else.
bool ReadFlatStretch(const std::string& text, FlatStretch& stretch);

// A logger that keeps time and was set going `days` before `clock`: its first transfer holds
// the slots of those days up to the clock.
GeneratorState BeganBefore(const WallClock& clock, int days);

// The slots a logger that keeps time has recorded by `clock` since `state`, the slot it records
// next: up to the latest slot at or before the clock, none while the next is still to come. A
// state more than a slot after the clock (a clock that ran ahead and was put right) goes back
// to the clock's latest slot, its sequence running on, as the logger's next record is dated.
int SlotsRecordedBy(const WallClock& clock, GeneratorState& state);

// Records in time order, all stations of a slot together. Stray bytes never break a record.
// Throws std::invalid_argument for settings that SettingsProblem finds wrong.
std::string GenerateTransfer(const GeneratorSettings& settings, GeneratorState& state);
// The same for `slots` ten-minute slots instead of the settings' days.
std::string GenerateTransfer(const GeneratorSettings& settings, GeneratorState& state, int slots);

}  // namespace pelerin::encoder
