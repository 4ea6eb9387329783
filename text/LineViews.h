// The views of a LineList: a growable array of std::string_view with the vector's operations
// the pass uses. A station of a large transfer has millions of lines; a vector copies them
// all each time it grows, while a large array here is grown by the allocator, which moves its
// pages, not its views.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

namespace pelerin {

class LineViews {
  public:
    using value_type = std::string_view;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view&;
    using const_reference = const std::string_view&;
    using iterator = std::string_view*;
    using const_iterator = const std::string_view*;

    LineViews() = default;
    ~LineViews();
    LineViews(const LineViews& other);
    LineViews& operator=(const LineViews& other);
    LineViews(LineViews&& other) noexcept;
    LineViews& operator=(LineViews&& other) noexcept;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    std::string_view* data() { return data_; }
    const std::string_view* data() const { return data_; }
    iterator begin() { return data_; }
    iterator end() { return data_ + size_; }
    const_iterator begin() const { return data_; }
    const_iterator end() const { return data_ + size_; }
    std::string_view& operator[](size_t index) { return data_[index]; }
    const std::string_view& operator[](size_t index) const { return data_[index]; }
    // Throws std::out_of_range past the end.
    const std::string_view& at(size_t index) const;
    std::string_view& front() { return data_[0]; }
    std::string_view& back() { return data_[size_ - 1]; }
    const std::string_view& front() const { return data_[0]; }
    const std::string_view& back() const { return data_[size_ - 1]; }

    void push_back(std::string_view line) {
        if (size_ == ready_) {
            MakeRoom(size_ + 1);
        }
        data_[size_++] = line;
    }
    void emplace_back(const char* text, size_t length) {
        push_back(std::string_view(text, length));
    }
    void pop_back() { --size_; }
    void clear() { size_ = 0; }
    // Room for `count` views without growing again.
    void reserve(size_t count);
    // Shorter, or longer with empty views.
    void resize(size_t count);
    // The range may be this array's own views.
    template <typename Iterator>
    void assign(Iterator first, Iterator last) {
        const auto count = static_cast<size_t>(std::distance(first, last));
        if (count > capacity_) {
            LineViews fresh;
            fresh.reserve(count);
            fresh.assign(first, last);
            *this = std::move(fresh);
            return;
        }
        // In place, front to back: a view of this array is read before it is written over.
        size_ = 0;
        for (; first != last; ++first) {
            push_back(*first);
        }
    }
    iterator insert(const_iterator position, const_iterator first, const_iterator last);
    iterator erase(const_iterator first, const_iterator last);
    iterator erase(const_iterator position) { return erase(position, position + 1); }

    bool operator==(const LineViews& other) const;

  private:
    void MakeRoom(size_t count);
    void Grow(size_t count);
    void Release();

    std::string_view* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    // Views up to here may be written without a page fault: the whole capacity of a small
    // array, the part of a large one already mapped.
    size_t ready_ = 0;
};

static_assert(std::is_trivially_copyable_v<std::string_view>,
              "views are moved and copied as bytes");

}  // namespace pelerin
