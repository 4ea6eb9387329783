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

// Every regular file below `root`, by its path relative to it, with its bytes.
inline Tree ReadTree(const std::string& root) {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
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

}  // namespace pelerin
