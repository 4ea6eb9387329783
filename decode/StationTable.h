// The station table: one TdataList per station, in table order, found by code in the same
// time however many stations there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decode/TdataList.h"

namespace pelerin {

// Exactly three characters, each "0"-"9" or "A"-"Z".
bool IsStationCode(std::string_view text);

class StationTable {
  public:
    size_t Count() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }
    TdataList& operator[](size_t index) { return *entries_.at(index); }
    const TdataList& operator[](size_t index) const { return *entries_.at(index); }

    // A new empty entry at the end of the table.
    TdataList& Append(std::string station_code);
    // The first entry in table order whose StationCode is exactly `code`; nullptr if none.
    // Three-byte codes, the only kind a decoded line holds, are found in constant time.
    TdataList* Find(std::string_view code);
    void Clear();

  private:
    // Entries stay where they are while the table grows: callers keep references.
    std::vector<std::unique_ptr<TdataList>> entries_;
    // Three-byte codes packed into a number, looked up once per record in a small table
    // that stays in the processor's nearest cache: open addressing, at most half full.
    struct Slot {
        uint32_t key = 0;  // the packed code with kTaken set; 0 for a free slot
        uint32_t entry = 0;
    };
    static constexpr uint32_t kTaken = 1u << 24;
    void Index(uint32_t key, uint32_t entry);
    std::vector<Slot> index_;
    size_t indexed_ = 0;
};

}  // namespace pelerin
