/*
 * Runs the two modes that work on the station database without a logger: one brings it into line
 * with the files, the other writes its readings as CSV. Both refuse a run without a database
 * before touching anything, and turn the exceptions they catch into a message on `err` and an exit
 * status. The sync takes the system's lock, settles what an earlier run left half done and only
 * then mirrors, so it reads files at rest. The export takes no lock; it checks its bounds, the
 * database file and the station before the header goes out, so a refusal there leaves `out` empty.
 */
#include "app/StoreModes.h"

#include <charconv>

#include "app/PendingTransfer.h"
#include "app/UnmirroredList.h"
#include "app/Unreadable.h"
#include "archive/FilingJournal.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/ExitStatus.h"
#include "platform/FileSystem.h"
#include "platform/RunLock.h"
#include "store/Mirror.h"
#include "store/StoreError.h"
#include "text/Cp1252.h"
#include "text/TextCursor.h"
#include "text/TextList.h"

namespace pelerin {

namespace {

int Status(ExitStatus status) {
    return static_cast<int>(status);
}

// Zero-padded to a fixed width, so that for four-digit years the order of the texts is the order
// of the times.
std::string DateTimeText(const DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// Text without a comma, quote or line break passes unchanged; otherwise it is wrapped in quotes
// and each inner quote doubled: a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

// The shortest text that reads back as the same double, with a point for the decimals whatever the
// locale: 0.1 gives 0.1. to_chars writes no closing zero, hence the string built from two
// pointers. 32 characters hold any double in this form.
std::string NumberText(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The low eight bits, highest first: 5 gives 00000101. Bits above the eighth are dropped.
std::string StatusBits(int status) {
    std::string bits;
    for (int bit = 7; bit >= 0; --bit) {
        bits += (status >> bit & 1) != 0 ? '1' : '0';
    }
    return bits;
}

}  // namespace

// `bound` is written only on success, so a refused text leaves the caller's value alone.
bool ReadExportBound(const std::string& text, bool end_of, std::string& bound) {
    TextCursor reader(text);
    DateTime t;
    if (!reader.Number(t.year, 4, 4) || !reader.Take('-') || !reader.Number(t.month, 2, 2) ||
        !reader.Take('-') || !reader.Number(t.day, 2, 2)) {
        return false;
    }
    bool with_time = false;
    // A separator commits the text to a time: a date followed by a lone space is refused. The same
    // goes for a second colon, which must be followed by seconds.
    if (reader.Take(' ') || reader.Take('T')) {
        with_time = true;
        if (!reader.Number(t.hour, 2, 2) || !reader.Take(':') || !reader.Number(t.minute, 2, 2)) {
            return false;
        }
        if (reader.Take(':') && !reader.Number(t.second, 2, 2)) {
            return false;
        }
    }
    // Trailing characters are refused here, and the date and time are checked before AddSeconds
    // calculates with them.
    if (!reader.AtEnd() || !IsValidDate(t.year, t.month, t.day) ||
        !IsValidTime(t.hour, t.minute, t.second)) {
        return false;
    }
    if (end_of) {
        // Carries over days, months and years: 2026-12-31 alone becomes 2027-01-01 00:00:00, while
        // 2026-12-31 09:30 becomes 2026-12-31 09:30:01.
        t = AddSeconds(t, with_time ? 1 : 24 * 60 * 60);
    }
    bound = DateTimeText(t);
    return true;
}

MirrorCounts MirrorEveryYear(const std::string& system_name, const std::string& data_dir,
                             const DatabaseChoice& database) {
    // With those a run left owed, should one lie elsewhere.
    std::vector<std::string> directories = YearDirectoriesBeside(data_dir);
    for (const std::string& owed : UnmirroredDirectories(system_name)) {
        directories.push_back(owed);
    }
    const std::unique_ptr<StationStore> store = OpenDatabase(database, system_name);
    const MirrorCounts counts =
        MirrorSystem(*store, {SystemKey(system_name), DirectoryOf(system_name + ".bib"),
                              directories, /*read_all=*/true});
    // Must stay after the mirror: if that throws, the list is kept and the next mirror still
    // reaches the owed directories.
    ClearUnmirrored(system_name);
    return counts;
}

bool LoadSystemFile(const std::string& system_file, std::FILE* err, TextList& lines) {
    lines.LoadFromFile(system_file);
    if (lines.Empty() || lines.Get(0).empty()) {
        std::fprintf(err, "pelerin: %s names no data directory on its line 1\n",
                     system_file.c_str());
        return false;
    }
    return true;
}

// The returned function keeps the pointer `out`, so the stream must stay open for as long as the
// function may be called.
std::function<void(const std::string&)> WaitingFor(std::FILE* out) {
    return [out](const std::string& dir) {
        std::fprintf(out, "pelerin: waiting for %s, which another run of pelerin is filing into\n",
                     dir.c_str());
        // The wait follows at once and may be long; without the flush the line could sit in the
        // buffer until it is over.
        std::fflush(out);
    };
}

void PrintMirrorCounts(std::FILE* out, const MirrorCounts& counts) {
    std::fprintf(out, "pelerin: %lld files read, %lld rows added, %lld rows removed\n",
                 static_cast<long long>(counts.files_read),
                 static_cast<long long>(counts.rows_added),
                 static_cast<long long>(counts.rows_removed));
}

int RunSyncMode(const std::string& system_name, const DatabaseChoice& database, std::FILE* out,
                std::FILE* err) {
    if (database.engine == DatabaseChoice::Engine::kNone) {
        std::fputs("pelerin: --sync needs a station database, and --database is none\n", err);
        return Status(ExitStatus::kUsage);
    }
    const std::string system_file = system_name + ".bib";
    try {
        // Looked at before the lock is taken, so a misspelled system name is reported as such and
        // no lock is tried for it.
        const Unreadable unreadable = SystemFileUnreadable(system_file);
        if (!unreadable.Readable()) {
            std::fprintf(err, "pelerin: %s\n", unreadable.message.c_str());
            return Status(unreadable.NoFile() ? ExitStatus::kBadSystemFile : ExitStatus::kIoError);
        }
        RunLock lock;
        if (!lock.TryAcquire(system_file + ".lock")) {
            std::fprintf(err, "pelerin: %s is in use by another run of pelerin\n",
                         system_file.c_str());
            return Status(ExitStatus::kInUse);
        }
        // The files as a run cut short would leave them for the next: whole, its filing put
        // back or let be.
        RemoveStaleTemporaries(DirectoryOf(system_file));
        TextList system_lines;
        if (!LoadSystemFile(system_file, err, system_lines)) {
            return Status(ExitStatus::kBadSystemFile);
        }
        // Comes before the mirror, which would otherwise read archives from a filing that was cut
        // short and copy them into the database.
        SettleInterruptedFiling(system_name, system_lines.Get(0), WaitingFor(out));
        // The mirror runs while the arguments are evaluated, so counts are printed only when it
        // succeeded; a throw goes straight to the handlers below.
        PrintMirrorCounts(out, MirrorEveryYear(system_name, system_lines.Get(0), database));
    } catch (const StoreError& error) {
        std::fprintf(err, "pelerin: %s\n", error.what());
        return Status(ExitStatus::kDatabase);
    } catch (const FilingRefused& error) {
        std::fprintf(err, "pelerin: %s; %s\n", error.what(), error.Advice().c_str());
        return Status(ExitStatus::kIoError);
    } catch (const FileError& error) {
        std::fprintf(err, "pelerin: %s\n", error.what());
        return Status(ExitStatus::kIoError);
    }
    return Status(ExitStatus::kCompleted);
}

int RunExportMode(const ExportRequest& request, const DatabaseChoice& database, std::FILE* out,
                  std::FILE* err) {
    if (database.engine == DatabaseChoice::Engine::kNone) {
        std::fputs("pelerin: --export needs a station database, and --database is none\n", err);
        return Status(ExitStatus::kUsage);
    }
    ReadingsQuery query;
    query.system = SystemKey(request.system_name);
    // As a terminal in UTF-8 types it, or as the files spell it.
    if (!Utf8ToCp1252(request.station, query.station)) {
        query.station = request.station;
    }
    // An option left empty sets no bound on its side. The end of the range is read with `end_of`
    // set, so that --to 2026-03-14 takes in that whole day.
    if ((!request.from.empty() && !ReadExportBound(request.from, false, query.from)) ||
        (!request.to.empty() && !ReadExportBound(request.to, true, query.before))) {
        std::fputs("pelerin: --from and --to take YYYY-MM-DD, optionally with HH:MM or HH:MM:SS\n",
                   err);
        return Status(ExitStatus::kUsage);
    }
    const std::string name = DatabaseName(database, request.system_name);
    // Only SQLite has a file to look at beforehand. For another engine the default Unreadable,
    // with code 0, counts as readable, and trouble shows when the database is opened.
    const Unreadable file = database.engine == DatabaseChoice::Engine::kSqlite
                                ? DatabaseFileUnreadable(name)
                                : Unreadable{};
    if (!file.Readable()) {
        std::fprintf(err, "pelerin: %s\n", file.message.c_str());
        return Status(ExitStatus::kDatabase);
    }
    try {
        const std::unique_ptr<StationStore> store =
            OpenDatabase(database, request.system_name, StoreAccess::kRead);
        // Without a station the query covers the system, and there is no name to check.
        if (!query.station.empty()) {
            // A station the database does not hold is most likely a typing error: a header
            // alone would pass for a station without readings.
            const std::vector<LastReading> stations = store->LastReadings(query.system);
            std::string known;
            bool held = false;
            for (const LastReading& station : stations) {
                // The comparison is in the spelling of the query, the message in UTF-8. The loop
                // goes on after a match because `known` is gathered in the same pass.
                held = held || station.station == query.station;
                known += (known.empty() ? "" : ", ") + Cp1252ToUtf8(station.station);
            }
            if (!held) {
                // The joined text is a temporary that lives until the whole call ends, so the
                // pointer taken from it is still good while fprintf reads it.
                std::fprintf(err, "pelerin: no station %s in the station database of %s (%s)\n",
                             request.station.c_str(), query.system.c_str(),
                             known.empty() ? "it holds no station" : ("it holds " + known).c_str());
                return Status(ExitStatus::kUsage);
            }
        }
        // Asked once for the whole query, so the header and every row have the same number of
        // fields.
        const int columns = store->HighestValueColumn(query);
        std::string header = "station,time,sequence";
        for (int i = 1; i <= columns; ++i) {
            header += ",value" + std::to_string(i);
        }
        header += ",status\n";
        std::fputs(header.c_str(), out);
        store->ForEachReading(query, [&](const Reading& reading) {
            std::string row = CsvField(Cp1252ToUtf8(reading.station)) + "," + reading.time + ",";
            // A missing sequence, value or status leaves its field empty but keeps its comma. With
            // two columns a row may read K03,2026-03-14 09:30:00,7,1.5,,00000101, where value2 is
            // missing, not zero.
            if (reading.sequence) {
                row += std::to_string(*reading.sequence);
            }
            for (int i = 0; i < columns; ++i) {
                row += ",";
                if (reading.values[i]) {
                    row += NumberText(*reading.values[i]);
                }
            }
            row += ",";
            if (reading.status) {
                row += StatusBits(*reading.status);
            }
            row += "\n";
            std::fputs(row.c_str(), out);
        });
    } catch (const StoreError& error) {
        std::fprintf(err, "pelerin: %s\n", error.what());
        return Status(ExitStatus::kDatabase);
    }
    // The writes above go unchecked. The flush brings out errors still hidden in the buffer, such
    // as a full disk, and ferror remembers those of earlier writes.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        std::fputs("pelerin: cannot write the readings\n", err);
        return Status(ExitStatus::kIoError);
    }
    return Status(ExitStatus::kCompleted);
}

}  // namespace pelerin
