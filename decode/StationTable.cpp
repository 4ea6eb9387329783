#include "decode/StationTable.h"

#include <algorithm>

namespace pelerin {

namespace {

constexpr size_t kFirstIndexSlots = 64;

uint32_t PackedCode(std::string_view code) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16;
}

// The slot to look in first; the slot count is a power of two.
size_t HomeSlot(uint32_t key, size_t slots) {
    const uint32_t mixed = key * 0x9E3779B1u;
    return static_cast<size_t>(mixed ^ mixed >> 16) & (slots - 1);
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
        Index(PackedCode(entry->StationCode) | kTaken, static_cast<uint32_t>(entries_.size()));
    }
    entries_.push_back(std::move(entry));
    return *entries_.back();
}

TdataList* StationTable::Find(std::string_view code) {
    if (code.size() == 3) {
        if (index_.empty()) {
            return nullptr;
        }
        const uint32_t key = PackedCode(code) | kTaken;
        const size_t mask = index_.size() - 1;
        for (size_t slot = HomeSlot(key, index_.size());; slot = (slot + 1) & mask) {
            if (index_[slot].key == key) {
                return entries_[index_[slot].entry].get();
            }
            if (index_[slot].key == 0) {
                return nullptr;
            }
        }
    }
    // Other lengths come only from a system file's station list, never from the data.
    for (const auto& entry : entries_) {
        if (entry->StationCode == code) {
            return entry.get();
        }
    }
    return nullptr;
}

void StationTable::Index(uint32_t key, uint32_t entry) {
    if (2 * (indexed_ + 1) > index_.size()) {
        std::vector<Slot> old(std::max(kFirstIndexSlots, 2 * index_.size()));
        old.swap(index_);
        indexed_ = 0;
        for (const Slot& slot : old) {
            if (slot.key != 0) {
                Index(slot.key, slot.entry);
            }
        }
    }
    const size_t mask = index_.size() - 1;
    for (size_t slot = HomeSlot(key, index_.size());; slot = (slot + 1) & mask) {
        if (index_[slot].key == key) {
            return;  // a code already in the table keeps its first entry
        }
        if (index_[slot].key == 0) {
            index_[slot] = {key, entry};
            ++indexed_;
            return;
        }
    }
}

void StationTable::Clear() {
    entries_.clear();
    index_.clear();
    indexed_ = 0;
}

}  // namespace pelerin
