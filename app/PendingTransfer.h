// The record that a transfer has been acknowledged to the logger and is not yet filed: once
// "O" has gone out the logger may forget the data, so until the filing is complete this record
// is what makes the next run file it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "archive/FilingPlace.h"

namespace pelerin {

// What the filing of an acknowledged transfer needs that a later clock could change.
struct PendingTransfer {
    std::string DataNumber;
    FilingPlace Place;
    // The transfer file as it was received; unknown in a record of an earlier version.
    struct ReceivedFile {
        int64_t Size = 0;
        uint64_t Digest = 0;
    };
    std::optional<ReceivedFile> Received = std::nullopt;
};

// "SYSTEM.bib.pending", beside the system file.
std::string PendingRecordName(const std::string& system_name);

// "SYSTEM.bib.filing", beside the system file: the journal of a filing under way.
std::string FilingJournalName(const std::string& system_name);

// The journal of a filing that a run left unfinished: put back while the record of its
// transfer stands, so that filing it again starts from what the first attempt found; let be
// when the transfer was filed to its end and only the tidying up was cut short. `data_dir` is
// line 1 of the system file: the journal may name files in the system's directories alone
// (those beside it, and those the record of the transfer names). The directories it names are
// held locked meanwhile; `waiting` hears of one another system holds before the wait. True when
// a filing was put back. Throws FilingRefused when it cannot be put back as it stands (nothing
// is touched then), FileError.
bool SettleInterruptedFiling(const std::string& system_name, const std::string& data_dir,
                             const std::function<void(const std::string&)>& waiting);

// What the journal of a filing names: its data number, and whether its transfer is recorded.
std::string FilingName(const std::string& number, bool recorded);

// Written whole and flushed to disk before "O" goes out. Throws FileError.
void SavePendingTransfer(const std::string& path, const PendingTransfer& pending);

// The recorded transfer, or nothing when there is no record. A record that cannot be read
// throws FileError: it is never taken for no record.
std::optional<PendingTransfer> LoadPendingTransfer(const std::string& path);

// Throws FileError, the record kept, when `transfer_file` is not the file the record was
// written for (another size or digest): filing other bytes under that number would lose the
// transfer the logger forgot. A record that does not say what it received lets any file pass.
void CheckRecordedTransferFile(const PendingTransfer& pending, const std::string& record_path,
                               const std::string& transfer_file);

// Cleared, durably, once the transfer is filed and the system file holds its number.
void ClearPendingTransfer(const std::string& path);

}  // namespace pelerin
