// Whole directory trees as values, so a test compares every file and catches a stray one.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace pelerin {

using Tree = std::map<std::string, std::string>;

// The station database beside a system file: derived from the files, and never byte for byte
// the same from one run to the next.
inline bool IsDatabaseFile(const std::string& name) {
    for (const char* ending : {".sqlite", ".sqlite-wal", ".sqlite-shm", ".sqlite-journal"}) {
        const std::string tail = ending;
        if (name.size() >= tail.size() &&
            name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
            return true;
        }
    }
    return false;
}

// The chart page, its library and the runs beside it: drawn from the database at the time of
// the run.
inline bool IsChartFile(const std::string& name) {
    const auto ends_with = [&name](const std::string& tail) {
        return name.size() >= tail.size() &&
               name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return name == "dygraph.min.js" || name == "dygraph.min.css" || ends_with("graf.html") ||
           ends_with("runs.js");
}

// Every regular file below `root` but the database files and the chart page, by its path
// relative to it, with its bytes.
inline Tree ReadTree(const std::string& root) {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !IsDatabaseFile(name) && !IsChartFile(name)) {
            std::ifstream in(entry.path(), std::ios::binary);
            tree[std::filesystem::relative(entry.path(), root).generic_string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return tree;
}

// The lines as a text file of the program writes them: each followed by CR LF.
inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line + "\r\n";
    }
    return bytes;
}

// The files that are not the same in both trees, each named once; empty when they are equal.
inline std::vector<std::string> DifferingFiles(const Tree& a, const Tree& b) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        if (other == b.end()) {
            names.push_back(name + " (only in the first)");
        } else if (other->second != bytes) {
            names.push_back(name);
        }
    }
    for (const auto& [name, bytes] : b) {
        if (a.count(name) == 0) {
            names.push_back(name + " (only in the second)");
        }
    }
    return names;
}

}  // namespace pelerin
