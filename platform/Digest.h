// A 64-bit FNV-1a digest that can be carried on, so a file that only grew is told by the
// digest of its old length.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelerin {

class Digest {
  public:
    Digest() = default;
    explicit Digest(uint64_t carried) : value_(carried) {}

    void Add(std::string_view bytes) {
        for (const char c : bytes) {
            value_ = (value_ ^ static_cast<unsigned char>(c)) * kPrime;
        }
    }
    uint64_t Value() const { return value_; }

  private:
    static constexpr uint64_t kPrime = 1099511628211ULL;
    uint64_t value_ = 14695981039346656037ULL;
};

}  // namespace pelerin
