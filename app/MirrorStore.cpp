// The station database after a run that filed: the mirror of what the run filed into.
#include "app/Pelerin.h"
#include "app/UnmirroredList.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "store/Mirror.h"
#include "store/StoreError.h"

namespace pelerin {

void TPelerin::MirrorStore() {
    // Nothing filed, or a second stop that asks the run to end now: the next run that files
    // catches up.
    if (filed_.empty() || front_end_.Terminating() ||
        settings_.database.engine == DatabaseChoice::Engine::kNone) {
        return;
    }
    std::string failure;
    bool lasting = false;
    try {
        // Every directory a filing touched since the last mirror that committed: those of this
        // run's passes, and any an earlier run left owed.
        const std::vector<std::string> owed = UnmirroredDirectories(SystemName);
        const std::unique_ptr<StationStore> store = OpenDatabase(settings_.database, SystemName);
        MirrorSystem(*store, {SystemKey(SystemName), DirectoryOf(SystemName + ".bib"), owed});
        mirrored_ = true;
        ClearUnmirrored(SystemName);
        JudgeStations(*store);
    } catch (const StoreError& error) {
        failure = error.what();
        lasting = error.Lasting();
    } catch (const FileError& error) {
        failure = error.what();
    }
    if (mirrored_ && failure.empty()) {
        return;
    }
    if (mirrored_) {
        outcome_.Fail(ExitStatus::kDatabase,
                      "the files are filed and the station database is in "
                      "line with them; the stations could not be judged: " +
                          failure);
        return;
    }
    // An error outranks a stop, as in PelerinException: the database is behind the files.
    mirror_failed_ = true;
    outcome_.Fail(ExitStatus::kDatabase,
                  "the files are filed; the station database is behind: " + failure +
                      (lasting ? "" : "; the next run that reaches it catches up"));
}

}  // namespace pelerin
