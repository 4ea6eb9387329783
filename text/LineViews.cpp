/*
 * A growable array of string views that moves and copies them as plain bytes and never touches the
 * text they show. Three bounds rule it: size_ is the views held, ready_ how far views may be
 * written without asking for room, capacity_ what is allocated, in rising order. Writers that
 * would pass ready_ call MakeRoom first, which grows the array if needed and maps large ones in
 * steps.
 */
#include "text/LineViews.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/Prefault.h"

namespace pelerin {

namespace {

constexpr size_t kViewBytes = sizeof(std::string_view);
constexpr size_t kFirstCapacity = 16;
// From this size on an array is mapped a step ahead of its last view, in one call.
constexpr size_t kPrefaultBytes = 256 * 1024;
constexpr size_t kMapStepViews = 64 * 1024 / kViewBytes;

}  // namespace

LineViews::~LineViews() {
    Release();
}

LineViews::LineViews(const LineViews& other) {
    assign(other.begin(), other.end());
}

LineViews& LineViews::operator=(const LineViews& other) {
    if (this != &other) {
        assign(other.begin(), other.end());
    }
    return *this;
}

// The source is left empty with a null array, so the memory has one owner.
LineViews::LineViews(LineViews&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      ready_(std::exchange(other.ready_, 0)) {}

LineViews& LineViews::operator=(LineViews&& other) noexcept {
    if (this != &other) {
        Release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        ready_ = std::exchange(other.ready_, 0);
    }
    return *this;
}

const std::string_view& LineViews::at(size_t index) const {
    if (index >= size_) {
        throw std::out_of_range("line " + std::to_string(index) + " of " + std::to_string(size_));
    }
    return data_[index];
}

void LineViews::reserve(size_t count) {
    if (count > capacity_) {
        Grow(count);
    }
}

// Shrinking only drops the tail and keeps the memory; growing fills up with empty views.
void LineViews::resize(size_t count) {
    if (count > ready_) {
        MakeRoom(count);
    }
    for (size_t i = size_; i < count; ++i) {
        data_[i] = std::string_view();
    }
    size_ = count;
}

LineViews::iterator LineViews::insert(const_iterator position, const_iterator first,
                                      const_iterator last) {
    // Kept as an index, because MakeRoom may move the array and leave `position` dangling.
    const auto at = static_cast<size_t>(position - data_);
    const auto count = static_cast<size_t>(last - first);
    if (count == 0) {
        return data_ + at;
    }
    if (first >= data_ && first < data_ + capacity_) {
        // Views of this array itself: copied first, growing may move them.
        LineViews copied;
        copied.assign(first, last);
        return insert(data_ + at, copied.begin(), copied.end());
    }
    if (size_ + count > ready_) {
        MakeRoom(size_ + count);
    }
    // The tail may overlap its new place, hence memmove: two views put in at 1 of 5 shift views 1
    // to 4 to 3 to 6.
    std::memmove(data_ + at + count, data_ + at, (size_ - at) * kViewBytes);
    std::memcpy(data_ + at, first, count * kViewBytes);
    size_ += count;
    return data_ + at;
}

LineViews::iterator LineViews::erase(const_iterator first, const_iterator last) {
    const auto from = static_cast<size_t>(first - data_);
    const auto to = static_cast<size_t>(last - data_);
    // An empty range moves nothing, which also covers a list without an array.
    if (to > from) {
        std::memmove(data_ + from, data_ + to, (size_ - to) * kViewBytes);
        size_ -= to - from;
    }
    return data_ + from;
}

// Compares the text, not the addresses, so lists over different blocks can be equal.
bool LineViews::operator==(const LineViews& other) const {
    return std::equal(begin(), end(), other.begin(), other.end());
}

void LineViews::MakeRoom(size_t count) {
    if (count > capacity_) {
        // Doubling keeps repeated adding cheap: an empty list gets 16 views, the 17th makes it 32.
        Grow(std::max({count, 2 * capacity_, kFirstCapacity}));
    }
    if (capacity_ * kViewBytes < kPrefaultBytes) {
        ready_ = capacity_;
        return;
    }
    // With 16-byte views, a full list of 8192 asked for one more grows to 16384, and ready_ goes
    // to 12288, one step of 4096.
    const size_t ready = std::min(capacity_, std::max(count, ready_ + kMapStepViews));
    Prefault(data_ + ready_, (ready - ready_) * kViewBytes);
    ready_ = ready;
}

void LineViews::Grow(size_t count) {
    // A large array is a mapping of its own, which the allocator grows by moving its pages.
    void* grown = std::realloc(static_cast<void*>(data_), count * kViewBytes);
    // A failed realloc leaves the old array valid, and data_ still holds it, so the list is
    // unchanged when this throws.
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    data_ = static_cast<std::string_view*>(grown);
    capacity_ = count;
    // A small array counts as ready without being mapped, so after growing, mapping starts again
    // from the last view.
    ready_ = std::min(ready_, size_);
}

void LineViews::Release() {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    ready_ = 0;
}

}  // namespace pelerin
