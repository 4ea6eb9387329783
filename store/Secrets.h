// The passwords a libpq connection string holds, kept out of every message that leaves the
// program.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pelerin {

// One password of a connection string: where it stands, as written (quotes, escapes and
// percent-encoding and all), and what libpq reads from it.
struct PasswordSpan {
    size_t begin = 0;
    size_t end = 0;
    std::string value;
};

// Every password the string gives, read the way libpq reads a "postgresql://" or
// "postgres://" URL (user info, or a query parameter whose decoded key is "password") or a
// "key=value" string (quoted, escaped, spaces around "="). A password that libpq would refuse
// (a bad percent escape, a quote left open) is found all the same, as libpq's messages may
// quote it.
std::vector<PasswordSpan> FindPasswords(const std::string& conninfo);

// The texts to take out of messages: each password as written and as read.
std::vector<std::string> PasswordTexts(const std::string& conninfo);

// The message with every occurrence of each text replaced by "*".
std::string MaskPasswords(std::string message, const std::vector<std::string>& passwords);

// The connection string with any password in it replaced by "*".
std::string WithoutPassword(const std::string& conninfo);

}  // namespace pelerin
