/*
 * Makes up the transfer of a logger from a seed and a state that says where to start.
 * GenerateTransfer steps through ten-minute slots, encodes one record per station in each, and
 * moves the state on with NextSlot, so on return the state names the first slot not yet generated.
 * Parse and Text turn that state from and into a line of text, letting a later run carry on from
 * it.
 */
#include "tools/encoder/TransferGenerator.h"

#include <cstdio>
#include <random>

#include "tools/encoder/RecordEncoder.h"

namespace pelerin::encoder {

namespace {

int DaysIn(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Carries from minutes up to the year: 2026-12-31 23:50 becomes 2027-01-01 00:00. Setting the
// minute to 0 loses nothing because Parse admits only multiples of ten.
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

std::string TwoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

}  // namespace

bool GeneratorState::Parse(const std::string& text) {
    // Filled apart from *this, so a text that fails leaves the state as it was. sscanf stops after
    // the sixth number, so a newline behind it is ignored.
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

std::string GenerateTransfer(const GeneratorSettings& settings, GeneratorState& state) {
    // The sequence number takes part in the seed, so a transfer that goes on at another number
    // draws other values, while equal settings and state give equal bytes. The order of the draws
    // below matters for that: one more or fewer shifts the later ones.
    std::mt19937 random(settings.seed ^ static_cast<uint32_t>(state.sequence) * 2654435761u);
    const int slots = settings.days * 144;
    std::string bytes;
    bytes.reserve(static_cast<size_t>(slots) * static_cast<size_t>(settings.stations) *
                  static_cast<size_t>(12 + 3 * settings.values));
    RecordDescription record;
    record.status = 0;
    for (int slot = 0; slot < slots; ++slot) {
        char sequence[8];
        std::snprintf(sequence, sizeof sequence, "%04d", state.sequence);
        record.date = TwoDigits(state.day) + "-" + TwoDigits(state.month);
        for (int s = 1; s <= settings.stations; ++s) {
            record.station = "K" + TwoDigits(s % 100);
            record.time = TwoDigits(state.hour) + ":" + TwoDigits(state.minute);
            record.sequence = sequence;
            record.values.clear();
            for (int v = 0; v < settings.values; ++v) {
                ValueDescription value;
                value.negative = v == 1 && random() % 4 == 0;
                value.magnitude = static_cast<uint16_t>(random() % 10000);
                value.point_code = static_cast<uint8_t>(v % 3 + 1);
                value.display_code = static_cast<uint8_t>(v == 0 ? 6 : 1);
                record.values.push_back(value);
            }
            record.status = static_cast<uint8_t>(random() % 4 == 0 ? 0x01 : 0x00);
            if (settings.damage && random() % 500 == 0) {
                // The length is given because the text starts with a zero byte, where a plain
                // literal would end. The bytes go in front of a whole record, not inside one.
                bytes += std::string("\x00\x13\x11", 3);
            }
            bytes += EncodeRecord(record);
            // The signal strength of each station's radio, once a day.
            if (state.hour == 0 && state.minute == 0) {
                RecordDescription rssi;
                rssi.station = record.station;
                // A number the slots do not use, as theirs wrap from 9999 to 1.
                rssi.sequence = "0000";
                rssi.date = record.date;
                rssi.time = "00:05";
                rssi.values = {
                    ValueDescription{false, static_cast<uint16_t>(random() % 100), 0, 1}};
                bytes += EncodeRecord(rssi);
            }
        }
        state.sequence = state.sequence >= 9999 ? 1 : state.sequence + 1;
        NextSlot(state);
    }
    return bytes;
}

}  // namespace pelerin::encoder
