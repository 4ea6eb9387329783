// Memory about to be written, mapped in one call.
#pragma once

#include <cstddef>

namespace pelerin {

// Maps the whole pages of the range before they are written: one call instead of a page fault
// per 4 KiB, which costs far more than the writing in a virtual machine. Where the system
// cannot, the pages are mapped as they are written, as always.
void Prefault(void* begin, size_t bytes);

}  // namespace pelerin
