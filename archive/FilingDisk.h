// Where the filing reads and writes year archives, month files and year notes: the data
// directories, with or without a journal that can undo an interrupted filing, or memory, where
// a rebuild replays years of transfers before it writes the result once.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "text/LineList.h"

namespace pelerin {

class FilingDisk {
  public:
    virtual ~FilingDisk() = default;

    virtual bool Exists(const std::string& path) = 0;
    // Replaces `lines` with those of the file. Throws FileError.
    virtual void Load(const std::string& path, LineList& lines) = 0;
    // Called with every path one station's filing is about to save, move or remove, before
    // the first of them changes.
    virtual void Protect(const std::vector<std::string>& paths) = 0;
    // The whole file replaced, never torn. Throws FileError.
    virtual void Save(const std::string& path, const LineList& lines) = 0;
    // False when `from` is missing or `to` exists; nothing moves then.
    virtual bool MoveNoReplace(const std::string& from, const std::string& to) = 0;
    virtual void Remove(const std::string& path) = 0;
};

// The data directories as they are.
class PlainDisk : public FilingDisk {
  public:
    bool Exists(const std::string& path) override;
    void Load(const std::string& path, LineList& lines) override;
    void Protect(const std::vector<std::string>& paths) override;
    void Save(const std::string& path, const LineList& lines) override;
    bool MoveNoReplace(const std::string& from, const std::string& to) override;
    void Remove(const std::string& path) override;
};

// Files in memory, by path.
class MemoryDisk : public FilingDisk {
  public:
    bool Exists(const std::string& path) override;
    void Load(const std::string& path, LineList& lines) override;
    void Protect(const std::vector<std::string>& paths) override;
    void Save(const std::string& path, const LineList& lines) override;
    bool MoveNoReplace(const std::string& from, const std::string& to) override;
    void Remove(const std::string& path) override;

    std::map<std::string, LineList>& Files() { return files_; }
    const std::map<std::string, LineList>& Files() const { return files_; }

  private:
    std::map<std::string, LineList> files_;
};

}  // namespace pelerin
