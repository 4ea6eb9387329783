// The hold a run keeps on its system for as long as it runs. The kernel lets go of it when
// the process ends, however it ends, so a killed run never blocks the next one.
#pragma once

#include <string>

#include "platform/UniqueFd.h"

namespace pelerin {

class RunLock {
  public:
    // False when another process holds the lock file at `path`. Throws FileError when the
    // lock file cannot be made or locked for another reason.
    bool TryAcquire(const std::string& path);
    bool Held() const { return fd_.Get() >= 0; }

  private:
    UniqueFd fd_;
};

// Removes the temporary files that an atomic save left in `dir` when its process died before
// the rename. Those of running processes are left alone.
void RemoveStaleTemporaries(const std::string& dir);

}  // namespace pelerin
