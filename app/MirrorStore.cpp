// The station database after a run that filed: the mirror of what the run filed into.
#include <cstdio>

#include "app/Pelerin.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "store/Mirror.h"
#include "store/StoreError.h"

namespace pelerin {

void TPelerin::MirrorStore() {
    // A stop, whenever it came, left the pass unfinished or never begun; the next run that
    // gets through catches up.
    if (StopRequested || Database.engine == DatabaseChoice::Engine::kNone) {
        return;
    }
    try {
        const std::unique_ptr<StationStore> store = OpenDatabase(Database, SystemName);
        MirrorSystem(*store, {SystemKey(SystemName),
                              DirectoryOf(SystemName + ".bib"),
                              {Filing.DataDir, Filing.PrevDataDir}});
        mirrored_ = true;
    } catch (const StoreError& error) {
        std::fprintf(stderr, "pelerin: the files are filed; the station database is behind: %s\n",
                     error.what());
        NoteOutcome(ExitStatus::kDatabase);
    } catch (const FileError& error) {
        std::fprintf(stderr, "pelerin: the files are filed; the station database is behind: %s\n",
                     error.what());
        NoteOutcome(ExitStatus::kDatabase);
    }
}

}  // namespace pelerin
