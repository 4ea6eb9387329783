// Error types that end a run. Every message is Windows-1252 text, ready for the error box.
#pragma once

#include <stdexcept>
#include <string>

namespace pelerin {

// A file that cannot be read, written, created or moved. The message begins with
// "I/O error <errno>" and goes on with what was being done and the system's description.
class FileError : public std::runtime_error {
  public:
    FileError(int code, const std::string& what, const std::string& path);
    // With a description of its own instead of the system's one for `code`.
    FileError(int code, const std::string& what, const std::string& path,
              const std::string& description);
    int Code() const { return code_; }

  private:
    int code_;
};

// A text that should have been a whole number.
class ConvertError : public std::runtime_error {
  public:
    explicit ConvertError(const std::string& text);
};

// An error of the serial component: its text followed by " (Error: <code>) ".
class ECommError : public std::runtime_error {
  public:
    ECommError(const std::string& text, int code);
    int Code() const { return code_; }

  private:
    int code_;
};

}  // namespace pelerin
