// The talk with the logger: the size query ("T", the reply line, "P") and the bulk transfer
// of the data stream into the transfer file, acknowledged with "O".
#pragma once

#include <cstdint>
#include <string>

#include "frontend/FrontEnd.h"
#include "link/ComUnit.h"
#include "platform/ByteFile.h"
#include "platform/Clock.h"

namespace pelerin {

// What the run hands the download: its flags and counters, the link, and the transfer file.
struct DownloadContext {
    // Read in every loop; set when the logger does not answer.
    bool& StopRequested;
    int32_t& ExpectedBytes;
    int32_t& ReceivedBytes;
    TComUnit& ComUnit;
    // The run log and the progress bar.
    IFrontEnd& FrontEnd;
    IClock& Clock;
    ByteFile& TransferFile;
    // No logger holds this much: a line that never falls silent is cut off here instead of
    // filling the disk. Lowered by tests.
    int32_t MaxBytes = kMaxTransferBytes;

    static constexpr int32_t kMaxTransferBytes = 1 << 30;
};

enum class QueryOutcome {
    kAnswered,    // "P" went out
    kNoAnswer,    // no reply line after the last "T"; the stop flag is set
    kStopped,     // the stop flag ended it
    kTerminating  // the application is ending
};

enum class TransferEnd {
    kComplete,    // silence after more than 32668 bytes: the logger waits for "O"
    kIncomplete,  // silence after fewer bytes
    kStopped,     // the stop flag ended it
    kTerminating  // the application is ending; the file is left open
};

class LoggerDownload {
  public:
    static constexpr int32_t kExpectedBytes = 32768;

    explicit LoggerDownload(const DownloadContext& context) : context_(context) {}

    // Asks the logger for its data, at most six times.
    QueryOutcome QuerySize();

    // Stores the data stream in the file until the line has been silent for more than 6 s,
    // and puts the file and its directory entry on disk. Acknowledges nothing: a complete
    // transfer is one that Acknowledge may confirm. Throws FileError and the link's errors;
    // bytes that came before such an error, or before the limit, are kept in the file.
    TransferEnd Transfer(const std::string& file_name);

    // "O", a second after a complete transfer, unless a stop came meanwhile; true when it went
    // out. A write of "O" that the line does not take raises "Write error".
    bool Acknowledge();

  private:
    // One reply line with its time limit; true when it timed out.
    bool ReadReplyLine(uint32_t limit_ms);
    TransferEnd ReceiveStream();
    // A transfer file of this name holds data that may exist nowhere else any more: it is
    // renamed aside with ".bak" and a number before the new one is made, and the log says so.
    void KeepEarlierTransfer(const std::string& file_name);
    // Blocks until bytes come or the user acts, but not past `deadline_ms` from `since`.
    void WaitAtMost(uint32_t since, uint32_t deadline_ms);

    DownloadContext context_;
};

}  // namespace pelerin
