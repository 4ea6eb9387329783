/*
 * Builds the message texts of the error types once, at construction, and keeps the numeric code
 * beside the text where a type has one, so callers can test the code without parsing the message.
 */
#include "platform/Errors.h"

#include <cstring>

namespace pelerin {

namespace {

std::string FileErrorMessage(int code, const std::string& what, const std::string& path,
                             const std::string& description) {
    return "I/O error " + std::to_string(code) + ": " + what + " \"" + path + "\": " + description;
}

}  // namespace

FileError::FileError(int code, const std::string& what, const std::string& path)
    : FileError(code, what, path, std::strerror(code)) {}

FileError::FileError(int code, const std::string& what, const std::string& path,
                     const std::string& description)
    : std::runtime_error(FileErrorMessage(code, what, path, description)), code_(code) {}

ConvertError::ConvertError(const std::string& text)
    : std::runtime_error("'" + text + "' is not a valid integer value") {}

// The space after the closing bracket is part of the message: text "X" with code 5 gives "X
// (Error: 5) ".
ECommError::ECommError(const std::string& text, int code)
    : std::runtime_error(text + " (Error: " + std::to_string(code) + ") "), code_(code) {}

}  // namespace pelerin
