#include "tools/encoder/StationShapes.h"

#include <algorithm>
#include <cmath>

namespace pelerin::encoder {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSlotsPerDay = 144;

// The dice of each quantity; a value's fifth and later columns add kVariant so that they are
// not copies of the first four.
enum Salt : int {
    kShower = 1,  // to kShower + 4
    kStationDelay = 10,
    kTemperatureOffset = 20,
    kWeatherPhase = 21,  // and 22
    kTemperatureNoise = 23,
    kHumidityOffset = 30,
    kHumidityNoise = 31,
    kBatteryDay = 40,
    kVoltageNoise = 41,
    kVariant = 100,
};

// About one shower in eighteen hours, each one to four hours long.
constexpr double kShowerChance = 1.0 / 18;

// SplitMix64's finaliser: every bit of the input stirs every bit of the output.
uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double DailyCycle(int64_t slot) {
    const double hour = static_cast<double>(slot % 144) / 6.0;
    return std::sin(2 * kPi * (hour - 9) / 24);  // highest at 15:00, lowest at 03:00
}

// The rain of a station in a slot before it is counted in tips, mm in ten minutes.
double RainFalling(uint32_t seed, int station, int variant, int64_t slot) {
    const double minute = static_cast<double>(slot) * 10;
    const double delay = 60 * Chance(seed, station, variant, kStationDelay);
    const int64_t hour = slot / 6;
    double rain = 0;
    // A shower that began up to six hours back (at most an hour late here, four long) may
    // still fall.
    for (int64_t began = hour - 6; began <= hour; ++began) {
        if (Chance(seed, 0, began, kShower) >= kShowerChance) {
            continue;
        }
        const double start =
            static_cast<double>(began) * 60 + 60 * Chance(seed, 0, began, kShower + 1);
        const double length = 60 + 180 * Chance(seed, 0, began, kShower + 2);
        const double peak = 0.4 + 2.0 * Chance(seed, 0, began, kShower + 3);
        const double here = 0.5 + Chance(seed, station, began, kShower + 4 + variant * kVariant);
        const double x = (minute - start - delay) / length;
        if (x >= 0 && x <= 1) {
            const double bell = std::sin(kPi * x);
            rain += peak * here * bell * bell;
        }
    }
    return rain;
}

}  // namespace

double Chance(uint32_t seed, int station, int64_t slot, int salt) {
    uint64_t h = Mix(seed);
    h = Mix(h ^ static_cast<uint64_t>(station));
    h = Mix(h ^ static_cast<uint64_t>(slot));
    h = Mix(h ^ static_cast<uint64_t>(salt));
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

ShapedReading ShapedValue(uint32_t seed, int station, int column, int64_t slot) {
    const int variant = column / 4;
    const int salt = variant * kVariant;
    const double days = static_cast<double>(slot) / kSlotsPerDay;
    const double wet = std::min(1.0, RainFalling(seed, station, variant, slot) / 0.6);
    ShapedReading reading;
    switch (column % 4) {
        case 0: {
            const double season = -std::cos(2 * kPi * (days - 15) / 365.2425);
            const double weather =
                2.5 * std::sin(2 * kPi * (days / 6.3 + Chance(seed, 0, 0, kWeatherPhase))) +
                1.5 * std::sin(2 * kPi * (days / 13.7 + Chance(seed, 0, 0, kWeatherPhase + 1)));
            const double offset = 3 * (Chance(seed, station, 0, kTemperatureOffset + salt) - 0.5);
            const double noise =
                0.3 * (Chance(seed, station, slot, kTemperatureNoise + salt) - 0.5);
            reading.value =
                8.5 + 7.5 * season + weather + offset + 3.5 * DailyCycle(slot) - 2 * wet + noise;
            reading.display_code = 6;
            break;
        }
        case 1: {
            const double offset = 8 * (Chance(seed, station, 0, kHumidityOffset + salt) - 0.5);
            const double humidity = 80 + offset - 12 * DailyCycle(slot) + 15 * wet;
            // Below saturation, and never the same for long: a sensor at 100 % would read flat.
            reading.value = std::max(25.0, std::min(97.0, humidity)) +
                            1.5 * Chance(seed, station, slot, kHumidityNoise + salt);
            break;
        }
        case 2: {
            const double tips = std::floor(RainFalling(seed, station, variant, slot) / 0.2 + 1e-9);
            reading.value = 0.2 * tips;
            reading.point_code = 2;
            break;
        }
        default: {
            const double changed_every = 8;
            const double since_change = std::fmod(
                days + changed_every * Chance(seed, station, 0, kBatteryDay + salt), changed_every);
            const double hour = static_cast<double>(slot % 144) / 6.0;
            const double sun = std::max(0.0, std::sin(2 * kPi * (hour - 6) / 24));
            const double noise = 0.02 * (Chance(seed, station, slot, kVoltageNoise + salt) - 0.5);
            reading.value = 12.9 - 0.09 * since_change + 0.15 * sun + noise;
            reading.point_code = 2;
            break;
        }
    }
    return reading;
}

ShapedReading StuckValue(int column) {
    static const ShapedReading kStuck[] = {{5.0, 1, 6}, {85.0, 1, 1}, {0.0, 2, 1}, {12.5, 2, 1}};
    return kStuck[column % 4];
}

}  // namespace pelerin::encoder
