// The directories a system files into: the data directory its system file names and the
// directories "DATA" and four digits beside it (the turn of the year makes one a year), each
// with everything below it. A filing may change files in them and nowhere else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelerin {

class SystemDirectories {
  public:
    // The data directories as the system names them (line 1 of its system file, those a record
    // of an acknowledged transfer names); an empty one is the current directory.
    explicit SystemDirectories(const std::vector<std::string>& data_dirs);

    // The year directory that `path` lies in, named as the system names it and ending with "/",
    // or empty when it lies in none. Told from the names alone: nothing needs to exist, and a
    // link is not followed.
    std::string Holding(const std::string& path) const;
    bool IsYearDirectory(const std::string& dir) const;
    // For a message: "data/ and the DATA directories beside it".
    std::string Described() const;

  private:
    struct DataDir {
        std::string named;
        std::string absolute;
        std::string parent_named;
        std::string parent_absolute;
    };
    std::vector<DataDir> dirs_;
};

}  // namespace pelerin
