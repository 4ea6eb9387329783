// A row of a result as the engine-neutral code reads it, as long as the engine's call that
// hands it over lasts.
#pragma once

#include <cstdint>
#include <string>

namespace pelerin {

class ResultRow {
  public:
    virtual ~ResultRow() = default;
    virtual bool IsNull(int column) const = 0;
    virtual std::string Text(int column) const = 0;  // NULL reads as ""
    virtual int64_t Number(int column) const = 0;    // NULL reads as 0
    virtual double Real(int column) const = 0;
};

}  // namespace pelerin
