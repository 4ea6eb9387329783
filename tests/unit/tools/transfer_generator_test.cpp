// The generated transfers as a logger that keeps time sends them, and the shapes of their
// values, read back through the decoder.
#include "tools/encoder/TransferGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "unit/decode/DecodeSupport.h"

namespace pelerin {
namespace {

using encoder::GeneratorSettings;
using encoder::GeneratorState;
using encoder::WallClock;

// A decoded line of a generated record, RSSI records left out.
struct Reading {
    std::string station;
    std::string when;  // "dd-mm hh:mm"
    // Not 0 in a kept reading, since Readings drops those; the numbering goes from 9999 to 1.
    int sequence = 0;
    std::vector<double> values;
};

// Cuts each decoded line at fixed columns: the station at 1 to 3, the sequence at 5 to 8, the time
// at 10 to 20 and the values from 21 on. The readings stay in the order DecodeAll gives, which the
// tests rely on as time order within a station.
std::vector<Reading> Readings(const std::string& bytes) {
    std::vector<Reading> readings;
    for (const std::string& line : DecodeAll(bytes)) {
        Reading reading;
        reading.station = line.substr(1, 3);
        reading.sequence = std::atoi(line.substr(5, 4).c_str());
        reading.when = line.substr(10, 11);
        if (reading.sequence == 0) {
            continue;
        }
        // Seven characters a value, then a blank and the eight status bits.
        for (size_t at = 21; at + 7 + 9 <= line.size(); at += 7) {
            // Four values make a line of 21 + 28 + 9 = 58 characters. The last value starts at 42,
            // as 42 + 16 = 58 still fits; at 49 the loop ends, short of the status bits.
            reading.values.push_back(std::strtod(line.substr(at, 7).c_str(), nullptr));
        }
        readings.push_back(reading);
    }
    return readings;
}

GeneratorState StateOf(const std::string& text) {
    GeneratorState state;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function has to return one.
    EXPECT_TRUE(state.Parse(text)) << text;
    return state;
}

// A state holds the time of the next record and its sequence number. From 2026-03-10 12:10 289
// with the clock at 15:27, the records run from 12:10 to 15:20, which is 20 of them ten minutes
// apart, and the state moves on to 15:30 and 309.
TEST(LoggerThatKeepsTime, SendsWhatItRecordedSinceItsStateAndNothingAfterItsClock) {
    struct Row {
        const char* legend;
        std::string state;  // empty: a logger new to its state file, set going `days` back
        int days;
        WallClock clock;
        // Records of one station; the transfer holds twice as many readings because two stations
        // send.
        int slots;
        std::string first, last;  // the records' "dd-mm hh:mm"
        std::string after;        // the state once the transfer is made
    };
    const Row rows[] = {
        {"a new logger holds its days up to the clock",
         "",
         2,
         {2026, 3, 10, 12, 5},
         288,
         "08-03 12:10",
         "10-03 12:00",
         "2026-03-10 12:10 289"},
        {"a run after a pause fetches the pause",
         "2026-03-10 12:10 289",
         2,
         {2026, 3, 10, 15, 27},
         20,
         "10-03 12:10",
         "10-03 15:20",
         "2026-03-10 15:30 309"},
        {"a run before the next record fetches nothing",
         "2026-03-10 15:30 309",
         2,
         {2026, 3, 10, 15, 29},
         0,
         "",
         "",
         "2026-03-10 15:30 309"},
        {"the record of the clock's own minute is in",
         "2026-03-10 15:30 309",
         2,
         {2026, 3, 10, 15, 30},
         1,
         "10-03 15:30",
         "10-03 15:30",
         "2026-03-10 15:40 310"},
        {"over the turn of the year and the sequence's 9999",
         "2026-12-31 23:40 9998",
         2,
         {2027, 1, 1, 0, 5},
         3,
         "31-12 23:40",
         "01-01 00:00",
         "2027-01-01 00:10 2"},
        {"a leap day",
         "",
         1,
         {2028, 2, 29, 0, 3},
         144,
         "28-02 00:10",
         "29-02 00:00",
         "2028-02-29 00:10 145"},
        {"a clock put right after running ahead goes on from its own time",
         "2026-03-12 15:30 600",
         2,
         {2026, 3, 10, 15, 27},
         1,
         "10-03 15:20",
         "10-03 15:20",
         "2026-03-10 15:30 601"},
    };
    for (const bool shapes : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.legend) + (shapes ? ", shapes" : ", noise"));
            GeneratorSettings settings;
            settings.stations = 2;
            settings.shapes = shapes;
            GeneratorState state =
                row.state.empty() ? encoder::BeganBefore(row.clock, row.days) : StateOf(row.state);
            // Has to come before GenerateTransfer, which is not given the clock. In the last row
            // the state is two days ahead, yet the first record is of 15:20 on the clock's day, so
            // this call also sets the state back while the sequence goes on from 600.
            const int slots = encoder::SlotsRecordedBy(row.clock, state);
            EXPECT_EQ(slots, row.slots);
            const std::vector<Reading> readings =
                Readings(encoder::GenerateTransfer(settings, state, slots));
            ASSERT_EQ(readings.size(), static_cast<size_t>(2 * row.slots));
            // One row has no records, and front or back of an empty vector is undefined.
            if (!readings.empty()) {
                EXPECT_EQ(readings.front().when, row.first);
                EXPECT_EQ(readings.back().when, row.last);
            }
            EXPECT_EQ(state.Text(), row.after);
        }
    }
}

// Sixteen days of three stations' shaped values from 1 January, by station.
std::map<std::string, std::vector<Reading>> SixteenDays(GeneratorSettings settings) {
    // The settings come in by value: the caller's flat stretches stay in force, while the shapes
    // and days are overridden here.
    settings.shapes = true;
    settings.days = 16;
    GeneratorState state;
    std::map<std::string, std::vector<Reading>> stations;
    for (Reading& reading : Readings(encoder::GenerateTransfer(settings, state))) {
        // The map looks up the station code before push_back moves the reading, code included,
        // into the list.
        stations[reading.station].push_back(std::move(reading));
    }
    return stations;
}

int Hour(const Reading& reading) {
    return std::atoi(reading.when.substr(6, 2).c_str());
}

// The mean of a value (0 for the first) over the readings whose hour is in [from, to).
double MeanOver(const std::vector<Reading>& readings, size_t value, int from, int to) {
    double sum = 0;
    int count = 0;
    for (const Reading& reading : readings) {
        if (Hour(reading) >= from && Hour(reading) < to) {
            sum += reading.values[value];
            ++count;
        }
    }
    // With no reading in those hours this would be 0 / 0, so the range has to cover hours that the
    // readings hold.
    return sum / count;
}

TEST(GeneratorShapes, ADailyCycleADriftAStepAndShowersAtEveryStationOfItsOwn) {
    const auto stations = SixteenDays({});
    ASSERT_EQ(stations.size(), 3u);
    int showers = 0;
    for (const auto& [code, readings] : stations) {
        SCOPED_TRACE(code);
        ASSERT_EQ(readings.size(), 16u * 144);
        // Warmer and drier in the afternoon than at night.
        EXPECT_GT(MeanOver(readings, 0, 12, 18), MeanOver(readings, 0, 0, 6) + 2);
        EXPECT_LT(MeanOver(readings, 1, 12, 18), MeanOver(readings, 1, 0, 6) - 5);
        // Rain comes in bursts: mostly dry, wet stretches of tips of 0.2 mm.
        int dry = 0;
        for (size_t i = 0; i < readings.size(); ++i) {
            const double rain = readings[i].values[2];
            // A tip of 0.2 mm times 5 is a whole number, so 0.6 gives 3; the margin allows for
            // decimal fractions that binary cannot hold exactly.
            EXPECT_NEAR(rain * 5, std::round(rain * 5), 1e-9) << readings[i].when;
            dry += rain == 0 ? 1 : 0;
            // A shower is counted at its first wet reading, so dry, wet, wet, dry, wet makes two.
            showers += rain > 0 && (i == 0 || readings[i - 1].values[2] == 0) ? 1 : 0;
        }
        EXPECT_GT(dry, static_cast<int>(readings.size() * 3 / 4));
        // The battery drains day by day and is changed every eight days: a step up.
        int steps = 0;
        for (size_t i = 1; i < readings.size(); ++i) {
            const double rise = readings[i].values[3] - readings[i - 1].values[3];
            steps += rise > 0.5 ? 1 : 0;
            // An ordinary reading may rise by less than 0.05 and a battery change by less than
            // 1.05, so a rise of 0.3 fails.
            EXPECT_LT(rise, 0.05 + (rise > 0.5 ? 1 : 0)) << readings[i].when;
        }
        EXPECT_EQ(steps, 2);
        // Compares the first readings of neighbouring days, 144 apart: each is lower than the one
        // before, or more than 0.5 higher after a change.
        for (size_t day = 1; day < 16; ++day) {
            const double before = readings[(day - 1) * 144].values[3];
            const double after = readings[day * 144].values[3];
            EXPECT_TRUE(after < before || after > before + 0.5) << readings[day * 144].when;
        }
    }
    EXPECT_GE(showers, 3 * 8);
    EXPECT_NE(stations.at("K01")[100].values, stations.at("K02")[100].values);
}

TEST(GeneratorShapes, AFlatStretchOnlyWhereAskedAndOverTheLastDay) {
    GeneratorSettings settings;
    // Pairs of station and value, both counted from 1, with 0 for all values: the second value of
    // K02 rests, and so does every tested value of K03.
    settings.flat = {{2, 2}, {3, 0}};
    const auto stations = SixteenDays(settings);
    const auto unchanged = [](const std::vector<Reading>& readings, size_t value, size_t last) {
        for (size_t i = readings.size() - last; i < readings.size(); ++i) {
            if (readings[i].values[value] != readings.back().values[value]) {
                return false;
            }
        }
        return true;
    };
    // The value is an index from 0 here. Rain, index 2, is not listed, because its dry stretches
    // can rest without being asked to.
    const struct {
        const char* station;
        size_t value;
        bool flat;
    } rows[] = {
        {"K01", 0, false}, {"K01", 1, false}, {"K01", 3, false},
        {"K02", 0, false}, {"K02", 1, true},  {"K02", 3, false},
        {"K03", 0, true},  {"K03", 1, true},  {"K03", 3, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.station) + " value " + std::to_string(row.value + 1));
        const std::vector<Reading>& readings = stations.at(row.station);
        // Never the same for twelve hours unless asked; asked, the same for a day and no more.
        EXPECT_EQ(unchanged(readings, row.value, 72), row.flat);
        // 145 readings span 144 steps of ten minutes, a full day from first to last, and the
        // reading before them has to differ.
        EXPECT_EQ(unchanged(readings, row.value, 145), row.flat);
        EXPECT_FALSE(unchanged(readings, row.value, 146));
    }
}

TEST(GeneratorShapes, ARecordIsTheSameHoweverTheTransfersAreCut) {
    GeneratorSettings settings;
    settings.shapes = true;
    settings.stations = 3;
    // 1440 records from here pass both the turn of the year and the sequence's 9999, as 9000 +
    // 1440 is 10440.
    GeneratorState whole = StateOf("2026-12-30 17:20 9000");
    // Copied now, because GenerateTransfer moves on the state it is given.
    GeneratorState cut = whole;
    const std::string one = encoder::GenerateTransfer(settings, whole, 10 * 144);
    // The length 3 is given because the text starts with a zero byte. Finding it shows that the
    // transfer holds stray bytes, so the comparison below covers them as well.
    ASSERT_NE(one.find(std::string("\x00\x13\x11", 3), 20000), std::string::npos)
        << "stray bytes too";
    // Made in a statement of its own: both calls move the same state, and the operands of + are
    // evaluated in no fixed order.
    const std::string first = encoder::GenerateTransfer(settings, cut, 100);
    EXPECT_EQ(one, first + encoder::GenerateTransfer(settings, cut, 10 * 144 - 100));
    EXPECT_EQ(whole.Text(), cut.Text());
}

TEST(Generator, GivesEveryStationACodeOfItsOwnOrRefuses) {
    GeneratorSettings settings;
    settings.stations = encoder::kMostStations;
    GeneratorState state;
    std::set<std::string> codes;
    // One slot gives one reading a station, so 99 codes in the set mean that no two stations share
    // one.
    for (const Reading& reading : Readings(encoder::GenerateTransfer(settings, state, 1))) {
        codes.insert(reading.station);
    }
    EXPECT_EQ(codes.size(), 99u);
    settings.stations = encoder::kMostStations + 1;
    EXPECT_THROW(encoder::GenerateTransfer(settings, state), std::invalid_argument);
}

}  // namespace
}  // namespace pelerin
