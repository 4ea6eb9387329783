// The search for the next acceptable record header after stray or damaged bytes.
#pragma once

#include "decode/RecordHeader.h"
#include "decode/TransferReader.h"

namespace pelerin {

// Reads forward until an acceptable header has been read and yields it; false when the
// input ends first. A run of markers counts as one, the last of them the record's.
bool Resync(TransferReader& file, RecordHeader& header);

}  // namespace pelerin
