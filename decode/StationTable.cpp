#include "decode/StationTable.h"

namespace pelerin {

namespace {

uint32_t PackedCode(std::string_view code) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16;
}

}  // namespace

bool IsStationCode(std::string_view text) {
    if (text.size() != 3) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) {
            return false;
        }
    }
    return true;
}

TdataList& StationTable::Append(std::string station_code) {
    auto entry = std::make_unique<TdataList>();
    entry->StationCode = std::move(station_code);
    // A code already in the table keeps pointing at its first entry.
    if (entry->StationCode.size() == 3) {
        index_.emplace(PackedCode(entry->StationCode), entries_.size());
    }
    entries_.push_back(std::move(entry));
    return *entries_.back();
}

TdataList* StationTable::Find(std::string_view code) {
    if (code.size() == 3) {
        const auto found = index_.find(PackedCode(code));
        return found == index_.end() ? nullptr : entries_[found->second].get();
    }
    // Other lengths come only from a system file's station list, never from the data.
    for (const auto& entry : entries_) {
        if (entry->StationCode == code) {
            return entry.get();
        }
    }
    return nullptr;
}

void StationTable::Clear() {
    entries_.clear();
    index_.clear();
}

}  // namespace pelerin
