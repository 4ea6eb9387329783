// The station database: what the mirror of the archive files asks of an engine. Every text
// from a file reaches the engine as a bound parameter or as copy data, never inside a
// statement. File names and station codes are the logger's bytes (Windows-1252) both ways;
// systems and directories go in as the file system names them and come back as the engine
// keeps them (NameColumn), UTF-8 names as they are. The engine keeps every text in UTF-8.
// Every call throws StoreError when the engine fails.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DirectoryListing.h"
#include "store/LineRow.h"
#include "watch/Health.h"
#include "watch/RunRecord.h"

namespace pelerin {

// What a run does with the database: a mirror writes its rows (and makes or upgrades the
// schema), an export or a page only reads them and may do so with a role that reads only.
enum class StoreAccess { kWrite, kRead };

// A file as the database last saw it, so an unchanged file is passed over unread.
struct StoredFile {
    int64_t id = 0;
    std::string directory;
    std::string name;
    std::string station;
    FileStamp stamp;
    uint64_t digest = 0;  // of its bytes
    bool december_before = false;
    // Of its section of the directory's year note (ArchiveFile::years_digest); none for a file
    // whose rows an earlier schema's pelerin dated, so the mirror dates them again.
    std::optional<uint64_t> years_digest;
};

// A row as the database gives it back. Rows of a group are told apart by their time and `n`.
struct StoredLine {
    std::string time;  // "YYYY-MM-DD HH:MM:SS"; empty for a line without one
    int32_t n = 0;
    std::string line;  // in UTF-8
};

struct ReadingsQuery {
    std::string system;
    std::string station;  // empty: every station
    std::string from;     // "YYYY-MM-DD HH:MM:SS", inclusive; empty: no bound
    std::string before;   // exclusive; empty: no bound
};

struct Reading {
    std::string station;
    std::string time;
    std::optional<int> sequence;
    std::optional<double> values[kValueColumns];
    std::optional<int> status;
};

// The last line of a station that gives its date-time.
struct LastReading {
    std::string station;
    std::string time;  // "YYYY-MM-DD HH:MM:SS"
    std::string line;  // in UTF-8
};

// The roles of the store, each for the callers that need only it.

// One transaction, in which this system is the only writer of its rows.
class StoreTransactions {
  public:
    virtual ~StoreTransactions() = default;
    virtual void Begin(const std::string& system) = 0;
    virtual void Commit() = 0;
    // Never throws: the transaction may already be gone with the connection.
    virtual void Rollback() noexcept = 0;
};

// What the mirror keeps of the archive files: their directories, their states and their rows.
class MirrorStore {
  public:
    virtual ~MirrorStore() = default;
    virtual std::vector<std::string> Directories(const std::string& system) = 0;
    virtual void AddDirectory(const std::string& system, const std::string& path) = 0;

    virtual std::vector<StoredFile> Files(const std::string& system) = 0;
    virtual int64_t AddFile(const std::string& system, const StoredFile& file) = 0;
    virtual void UpdateFile(const StoredFile& file) = 0;
    virtual void RemoveFile(int64_t id) = 0;

    // The rows are kept per station and directory: the group of its year archive and month
    // files. Returns the group's key, made when it is new.
    virtual int64_t Group(const std::string& system, const std::string& directory,
                          const std::string& station) = 0;
    virtual std::vector<StoredLine> Lines(int64_t group_id) = 0;
    // The rows' lines stay readable until the call returns.
    virtual void AddLines(int64_t group_id, const std::vector<LineRow>& rows) = 0;
    // Rows as Lines gave them: by their time and n.
    virtual void RemoveLines(int64_t group_id, const std::vector<StoredLine>& rows) = 0;
};

// The readings as an export, a page or a check reads them.
class ReadingsStore {
  public:
    virtual ~ReadingsStore() = default;
    // The readings of the query in the order of station and time; the highest value column
    // that any of them fills comes first, so a table can be laid out before its rows.
    virtual int HighestValueColumn(const ReadingsQuery& query) = 0;
    virtual void ForEachReading(const ReadingsQuery& query,
                                const std::function<void(const Reading&)>& take) = 0;

    // Every system the database holds rows or directories of, in order of name.
    virtual std::vector<std::string> Systems() = 0;
    // The latest line of each station of the system, in order of station; lines without a
    // date-time are left out.
    virtual std::vector<LastReading> LastReadings(const std::string& system) = 0;
};

class RunStore {
  public:
    virtual ~RunStore() = default;
    // The run history: one row a run, in a transaction of its own (Begin/Commit).
    virtual void AddRun(const RunRecord& run) = 0;
    // The latest `limit` runs of the system, the latest first.
    virtual std::vector<RunRecord> Runs(const std::string& system, int limit) = 0;
};

class HealthStore {
  public:
    virtual ~HealthStore() = default;
    // The health of the system's stations as the run at `judged_at` ("YYYY-MM-DD HH:MM:SS" of
    // the run's wall clock) judged it by `settings`, in place of what an earlier run stored; in
    // a transaction.
    virtual void SaveHealth(const std::string& system, const std::string& judged_at,
                            const std::vector<StationHealth>& stations,
                            const HealthSettings& settings) = 0;
    // What the last run stored, in order of station; `judged_at` gets its time (empty: none),
    // `settings` what it judged by, kept to the stations it judged (none: a pelerin of an
    // earlier schema judged them).
    virtual std::vector<StationHealth> Health(
        const std::string& system, std::string* judged_at = nullptr,
        std::optional<HealthSettings>* settings = nullptr) = 0;
};

// The whole store, as a run opens it.
class StationStore : public StoreTransactions,
                     public MirrorStore,
                     public ReadingsStore,
                     public RunStore,
                     public HealthStore {};

}  // namespace pelerin
