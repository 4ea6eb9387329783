// A fresh temporary directory for one input, removed with everything in it afterwards; its
// path is empty when none could be made.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace pelerin {

class ScratchDir {
  public:
    // `kind` names the target in the directory's name: "pelerin-KIND-XXXXXX".
    explicit ScratchDir(const std::string& kind) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("pelerin-" + kind + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDir() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace pelerin
