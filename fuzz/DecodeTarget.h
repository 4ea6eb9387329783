// What any byte sequence must keep true when it goes through the decoder and both sorters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pelerin {

// Empty when every promise held, else what broke.
std::string CheckDecodeAndSort(const uint8_t* data, size_t size);

}  // namespace pelerin
