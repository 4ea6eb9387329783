/*
 * Builds the bytes of a logger's transfer: one record per station for each ten-minute slot, and an
 * RSSI record per station at midnight. GenerateTransfer checks the settings and hands over to
 * ShapedTransfer or NoiseTransfer; both walk the slots from the caller's GeneratorState and leave
 * it at the slot after the last, so the next call carries on. The calendar helpers turn dates into
 * slot numbers and back, so that readings can be computed from a slot and a clock compared with a
 * state. For a logger that keeps time, BeganBefore gives the starting state and SlotsRecordedBy
 * the number of slots to generate.
 */
#include "tools/encoder/TransferGenerator.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "tools/encoder/RecordEncoder.h"
#include "tools/encoder/StationShapes.h"

namespace pelerin::encoder {

namespace {

// 24 hours of six ten-minute slots.
constexpr int kSlotsPerDay = 144;

// The month indexes the table, so it has to be 1 to 12 before the call. February has 29 days in
// 2024 and 2000 but 28 in 2100.
int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Carries from minute to year and stops at the first unit that does not overflow: 31 December
// 23:50 becomes 1 January 00:00 of the next year. The minute has to be a multiple of 10 for the
// state to stay on the slot grid.
void NextSlot(GeneratorState& state) {
    state.minute += 10;
    if (state.minute < 60) {
        return;
    }
    state.minute = 0;
    if (++state.hour < 24) {
        return;
    }
    state.hour = 0;
    if (++state.day <= DaysIn(state.year, state.month)) {
        return;
    }
    state.day = 1;
    if (++state.month <= 12) {
        return;
    }
    state.month = 1;
    ++state.year;
}

// Days from 1 January 1970 in the proleptic Gregorian calendar (H. Hinnant's algorithm).
int64_t DaysFromCivil(int year, int month, int day) {
    // Years are counted from 1 March, which puts the leap day last. For 1 January 2026, y is 2025,
    // era 5, year_of_era 25, day_of_year 306 and day_of_era 9437, so the result is 730485 + 9437 -
    // 719468 = 20454.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t year_of_era = y - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// The inverse of DaysFromCivil: 20454 gives era 5, day 9437 of it, year 25, day 306 and shifted
// month 10, which is 1 January 2026. Subtracting 146096 from negative days makes the division
// round down instead of towards zero.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

// Minutes are cut down to their slot, so 09:37 and 09:30 both give slot 57 of the day.
int64_t SlotOf(int year, int month, int day, int hour, int minute) {
    return DaysFromCivil(year, month, day) * kSlotsPerDay + hour * 6 + minute / 10;
}

int64_t SlotOf(const GeneratorState& state) {
    return SlotOf(state.year, state.month, state.day, state.hour, state.minute);
}

// Leaves the sequence number as it is. The division rounds down for slots before 1970 too: slot -1
// is day -1 with in_day 143, that is 23:50 on 31 December 1969.
void MoveTo(int64_t slot, GeneratorState& state) {
    const int64_t days = slot >= 0 ? slot / kSlotsPerDay : (slot - kSlotsPerDay + 1) / kSlotsPerDay;
    const auto in_day = static_cast<int>(slot - days * kSlotsPerDay);
    CivilFromDays(days, state.year, state.month, state.day);
    state.hour = in_day / 6;
    state.minute = in_day % 6 * 10;
}

std::string TwoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string StationCode(int station) {
    return "K" + TwoDigits(station);
}

// Called once a slot, after all stations, so the stations of a slot share a number. 0 is skipped
// when 9999 wraps.
void AdvanceSequence(GeneratorState& state) {
    state.sequence = state.sequence >= 9999 ? 1 : state.sequence + 1;
}

std::string SequenceText(const GeneratorState& state) {
    char sequence[8];
    std::snprintf(sequence, sizeof sequence, "%04d", state.sequence);
    return sequence;
}

// The radio's signal strength of a station, recorded at 00:05 of every day.
RecordDescription RssiRecord(const std::string& station, const std::string& date, uint16_t level) {
    RecordDescription rssi;
    rssi.station = station;
    // Ten-minute records count from 0001 to 9999, so this number never collides with one of
    // theirs.
    rssi.sequence = "0000";
    rssi.date = date;
    rssi.time = "00:05";
    rssi.values = {ValueDescription{false, level, 0, 1}};
    return rssi;
}

// White noise from one random stream a transfer, as the tests, benchmarks and fuzz seeds have
// always had it: keep it byte for byte.
std::string NoiseTransfer(const GeneratorSettings& settings, GeneratorState& state, int slots) {
    // Mixing in the sequence number gives a transfer that continues another its own stream. With
    // seed 1 and sequence 1 the generator starts from 2654435761 ^ 1 = 2654435760.
    std::mt19937 random(settings.seed ^ static_cast<uint32_t>(state.sequence) * 2654435761u);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(slots) * static_cast<size_t>(settings.stations) *
                  static_cast<size_t>(12 + 3 * settings.values));
    RecordDescription record;
    record.status = 0;
    for (int slot = 0; slot < slots; ++slot) {
        record.date = TwoDigits(state.day) + "-" + TwoDigits(state.month);
        for (int s = 1; s <= settings.stations; ++s) {
            record.station = StationCode(s);
            record.time = TwoDigits(state.hour) + ":" + TwoDigits(state.minute);
            record.sequence = SequenceText(state);
            record.values.clear();
            for (int v = 0; v < settings.values; ++v) {
                ValueDescription value;
                // The order and number of draws fix the output. The short circuit draws a sign for
                // the second value only; a draw added, dropped or moved here changes everything
                // after it.
                value.negative = v == 1 && random() % 4 == 0;
                value.magnitude = static_cast<uint16_t>(random() % 10000);
                value.point_code = static_cast<uint8_t>(v % 3 + 1);
                value.display_code = static_cast<uint8_t>(v == 0 ? 6 : 1);
                record.values.push_back(value);
            }
            record.status = static_cast<uint8_t>(random() % 4 == 0 ? 0x01 : 0x00);
            // With damage off nothing is drawn, so the same seed gives other readings than with
            // damage on, not merely the same ones without stray bytes.
            if (settings.damage && random() % 500 == 0) {
                // The explicit length is needed because the first byte is NUL, which would
                // otherwise end the string at once.
                bytes += std::string("\x00\x13\x11", 3);
            }
            bytes += EncodeRecord(record);
            if (state.hour == 0 && state.minute == 0) {
                bytes += EncodeRecord(
                    RssiRecord(record.station, record.date, static_cast<uint16_t>(random() % 100)));
            }
        }
        AdvanceSequence(state);
        NextSlot(state);
    }
    return bytes;
}

// A stretch counts values from 1 and the caller counts columns from 0: K02:3 matches station 2,
// column 2. Value 0 matches every column of the station.
bool IsStuck(const GeneratorSettings& settings, int station, int column) {
    for (const FlatStretch& stretch : settings.flat) {
        if (stretch.station == station && (stretch.value == 0 || stretch.value == column + 1)) {
            return true;
        }
    }
    return false;
}

// Turns a reading into sign and scaled digits, taking the point code as the number of decimals:
// -5.67 with code 2 becomes magnitude 567, negative.
ValueDescription Encoded(const ShapedReading& reading) {
    const double scaled = std::round(std::fabs(reading.value) * std::pow(10, reading.point_code));
    ValueDescription value;
    // Display codes 1 to 5 leave out the ten-thousands digit.
    value.magnitude = static_cast<uint16_t>(std::min(scaled, 9999.0));
    // A reading that rounds to nothing loses its sign: -0.04 with one decimal is sent as 0, not as
    // minus 0.
    value.negative = reading.value < 0 && value.magnitude > 0;
    value.point_code = reading.point_code;
    value.display_code = reading.display_code;
    return value;
}

// Readings with the shapes of StationShapes.h, every die cast from the slot and the station.
std::string ShapedTransfer(const GeneratorSettings& settings, GeneratorState& state, int slots) {
    const int64_t first = SlotOf(state);
    // Counted back from the last slot with both ends included: of 288 slots, numbers 143 to 287
    // are stuck. A transfer of 144 slots or fewer is stuck throughout.
    const int64_t stuck_from = first + slots - 1 - kSlotsPerDay;
    std::string bytes;
    RecordDescription record;
    record.status = 0;
    for (int64_t slot = first; slot < first + slots; ++slot) {
        record.date = TwoDigits(state.day) + "-" + TwoDigits(state.month);
        record.time = TwoDigits(state.hour) + ":" + TwoDigits(state.minute);
        record.sequence = SequenceText(state);
        for (int s = 1; s <= settings.stations; ++s) {
            record.station = StationCode(s);
            record.values.clear();
            for (int v = 0; v < settings.values; ++v) {
                const bool stuck = slot >= stuck_from && IsStuck(settings, s, v);
                record.values.push_back(
                    Encoded(stuck ? StuckValue(v) : ShapedValue(settings.seed, s, v, slot)));
            }
            // Salt 0 here and -1 for the RSSI level lie outside the salts StationShapes.cpp uses,
            // so these dice do not follow those of the readings.
            if (settings.damage && Chance(settings.seed, s, slot, 0) < 1.0 / 500) {
                bytes += std::string("\x00\x13\x11", 3);
            }
            bytes += EncodeRecord(record);
            if (state.hour == 0 && state.minute == 0) {
                // One throw a day and station, from 50 to 69 once the fraction is cut off.
                const double level = 50 + 20 * Chance(settings.seed, s, slot / kSlotsPerDay, -1);
                bytes += EncodeRecord(
                    RssiRecord(record.station, record.date, static_cast<uint16_t>(level)));
            }
        }
        // The state moves in step with the loop's slot; the date, time and sequence come from the
        // state, the readings from the slot.
        AdvanceSequence(state);
        NextSlot(state);
    }
    return bytes;
}

}  // namespace

// Fills a local copy, so a refused text leaves the state untouched. The month is checked before
// DaysIn uses it as an index. Minutes off the grid, such as 09:35, are refused; whatever follows
// the sixth number, such as a newline, is ignored.
bool GeneratorState::Parse(const std::string& text) {
    GeneratorState parsed;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d %d", &parsed.year, &parsed.month, &parsed.day,
                    &parsed.hour, &parsed.minute, &parsed.sequence) != 6 ||
        parsed.month < 1 || parsed.month > 12 || parsed.day < 1 ||
        parsed.day > DaysIn(parsed.year, parsed.month) || parsed.hour < 0 || parsed.hour > 23 ||
        parsed.minute < 0 || parsed.minute > 59 || parsed.minute % 10 != 0 || parsed.sequence < 1 ||
        parsed.sequence > 9999) {
        return false;
    }
    *this = parsed;
    return true;
}

std::string GeneratorState::Text() const {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d %d", year, month, day, hour, minute,
                  sequence);
    return text;
}

std::string SettingsProblem(const GeneratorSettings& settings) {
    if (settings.stations < 1 || settings.stations > kMostStations) {
        return "--stations " + std::to_string(settings.stations) +
               ": the stations are named K01 to " + StationCode(kMostStations) +
               ", so there are 1 to " + std::to_string(kMostStations) + " of them";
    }
    if (!settings.flat.empty() && !settings.shapes) {
        return "a flat stretch is one of the shapes: --flat wants --shapes";
    }
    // A stretch for a whole station has value 0 and so passes the second test whatever the number
    // of values.
    for (const FlatStretch& stretch : settings.flat) {
        if (stretch.station > settings.stations || stretch.value > settings.values) {
            return "--flat " + StationCode(stretch.station) +
                   (stretch.value > 0 ? ":" + std::to_string(stretch.value) : "") +
                   " names no value of K01 to " + StationCode(settings.stations) + " (1 to " +
                   std::to_string(settings.values) + ")";
        }
    }
    return "";
}

bool ReadFlatStretch(const std::string& text, FlatStretch& stretch) {
    const auto digit = [&text](size_t at) { return text[at] >= '0' && text[at] <= '9'; };
    // Lengths 3, 5 and 6 remain: "K02", "K02:3" and "K02:15". The length is tested first because
    // the other tests index into the text.
    if (text.size() < 3 || text[0] != 'K' || !digit(1) || !digit(2) ||
        (text.size() > 3 && (text[3] != ':' || text.size() == 4 || text.size() > 6))) {
        return false;
    }
    int value = 0;
    for (size_t at = 4; at < text.size(); ++at) {
        if (!digit(at)) {
            return false;
        }
        value = value * 10 + (text[at] - '0');
    }
    const int station = (text[1] - '0') * 10 + (text[2] - '0');
    // Without a colon the value stays 0, meaning all values; a written "K02:0" is refused, as is
    // K00. The stretch is set only on success.
    if (station < 1 || (text.size() > 3 && (value < 1 || value > 15))) {
        return false;
    }
    stretch.station = station;
    stretch.value = value;
    return true;
}

// The 1 added makes the last of the days' slots the clock's own. At 09:37 with one day, the state
// is yesterday 09:40, and 144 slots from there end at 09:30 today.
GeneratorState BeganBefore(const WallClock& clock, int days) {
    GeneratorState state;
    MoveTo(SlotOf(clock.year, clock.month, clock.day, clock.hour, clock.minute) + 1 -
               static_cast<int64_t>(days) * kSlotsPerDay,
           state);
    return state;
}

// With the clock at 09:37, a state at 09:10 gives 3 slots (09:10, 09:20, 09:30), one at 09:40
// gives 0, and one at 09:50 is moved back to 09:30 and gives 1. Otherwise the state is left for
// GenerateTransfer to advance.
int SlotsRecordedBy(const WallClock& clock, GeneratorState& state) {
    const int64_t latest = SlotOf(clock.year, clock.month, clock.day, clock.hour, clock.minute);
    const int64_t next = SlotOf(state);
    if (next > latest + 1) {
        MoveTo(latest, state);
        return 1;
    }
    return static_cast<int>(latest + 1 - next);
}

std::string GenerateTransfer(const GeneratorSettings& settings, GeneratorState& state) {
    return GenerateTransfer(settings, state, settings.days * kSlotsPerDay);
}

std::string GenerateTransfer(const GeneratorSettings& settings, GeneratorState& state, int slots) {
    // Checked before any record is made, so a throw leaves the state where it was.
    const std::string problem = SettingsProblem(settings);
    if (!problem.empty()) {
        throw std::invalid_argument(problem);
    }
    return settings.shapes ? ShapedTransfer(settings, state, slots)
                           : NoiseTransfer(settings, state, slots);
}

}  // namespace pelerin::encoder
