// What any bytes must keep true when a run reads them as the record of an acknowledged
// transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelerin {

// The bytes are the record. Empty when every promise held, else what broke.
std::string CheckPendingRecord(const uint8_t* data, size_t size);

}  // namespace pelerin
