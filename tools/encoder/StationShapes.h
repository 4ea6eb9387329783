// Readings that look like a station's, so that charts and the watch show what a network
// shows. The values of a record, in turn:
//   1  air temperature, 0.1 degC: the season, a drift of the weather over days shared by the
//      stations, a daily cycle, a little colder in a shower;
//   2  relative humidity, 0.1 %: the daily cycle the other way round, up in a shower;
//   3  rain, 0.01 mm in ten minutes: showers over the network an hour or more long, each
//      station wet a little earlier or later and more or less, counted in 0.2 mm tips;
//   4  supply voltage, 0.01 V: a battery drained slowly, charged a little by day, and changed
//      every eight days (a step up), each station on its own days;
// and so on from 5 again, each station somewhat off the others. A reading depends on the seed,
// the station, the value and the ten-minute slot alone.
#pragma once

#include <cstdint>

namespace pelerin::encoder {

struct ShapedReading {
    double value = 0;
    uint8_t point_code = 1;  // the decimals the logger sends
    uint8_t display_code = 1;
};

// Value `column` (0 for the first) of station `station` (1 to 99) in `slot`, ten-minute slots
// counted from 1 January 1970 00:00 on the logger's wall clock.
ShapedReading ShapedValue(uint32_t seed, int station, int column, int64_t slot);

// What a stuck sensor of value `column` reads.
ShapedReading StuckValue(int column);

// A number from 0 up to 1 fixed by its arguments, as the generator's dice.
double Chance(uint32_t seed, int station, int64_t slot, int salt);

}  // namespace pelerin::encoder
