// The hold a run keeps on its system for as long as it runs. The kernel lets go of it when
// the process ends, however it ends, so a killed run never blocks the next one.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// The holds a filing keeps on the data directories it reads and changes, which the systems of
// one network may share: another system's filing waits until this one's is complete or put
// back. The lock is on the directory itself, so no file of its own stands among the archives;
// the kernel lets go of it when the process ends, however it ends.
class DirectoryLocks {
  public:
    // Lets go of what it holds, then locks each directory of `dirs` that exists, once, in the
    // order of their real paths, so that two processes that lock several never wait on each
    // other. Before it waits for one another process holds, `waiting` hears its name as given.
    // Throws FileError; nothing is held then.
    void Acquire(const std::vector<std::string>& dirs,
                 const std::function<void(const std::string&)>& waiting);
    void Release() { held_.clear(); }
    size_t Count() const { return held_.size(); }

  private:
    std::vector<UniqueFd> held_;
};

// Removes the temporary files that an atomic save left in `dir` when its process died before
// the rename. Those of running processes are left alone.
void RemoveStaleTemporaries(const std::string& dir);

}  // namespace pelerin
