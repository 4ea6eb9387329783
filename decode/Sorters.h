// Reading the whole transfer file into the station lists, the RSSI list and the error list.
#pragma once

#include "decode/SortContext.h"
#include "decode/TransferReader.h"

namespace pelerin {

// The station table grows from the codes found in the data, in order of first appearance.
void SortFromData(TransferReader& transfer_file, const SortContext& context);

// The station table is the station list of the system file.
void SortFromList(TransferReader& transfer_file, const SortContext& context);

}  // namespace pelerin
