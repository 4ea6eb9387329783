// A station database that cannot be reached, is locked, refuses a statement or is full.
#pragma once

#include <stdexcept>
#include <string>

namespace pelerin {

class StoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace pelerin
