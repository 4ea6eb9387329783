/*
 * Collects the settings of the watch, taking each from its option, then its environment variable,
 * then the default already in the structure. Values are checked one after another, and the first
 * that cannot be read ends the work with a message naming the option or variable it came from.
 * Settings read before that one stay written, so the structure is to be used only after a true
 * result.
 */
#include "app/WatchSettings.h"

#include <sys/stat.h>

#include <cstdlib>

#include "watch/Duration.h"

namespace pelerin {

namespace {

// The option's value, else the variable's; `name` says which, for a message.
std::string Setting(const std::string& option, const char* option_name, const char* variable,
                    const std::function<const char*(const char*)>& environment, std::string& name) {
    // An option given as empty text counts as not given, and the variable decides.
    if (!option.empty()) {
        name = option_name;
        return option;
    }
    name = variable;
    const char* value = environment(variable);
    return value == nullptr ? "" : value;
}

const char kZoneInfo[] = "/usr/share/zoneinfo";

// Absolute names and names with ".." are refused, so the lookup stays below the zone directory.
// The regular-file test turns down a mere region such as Europe, which is a directory there.
bool KnownZone(const std::string& zone) {
    if (zone.find("..") != std::string::npos || zone[0] == '/') {
        return false;
    }
    struct stat info {};
    return ::stat((std::string(kZoneInfo) + "/" + zone).c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

bool ReadTolerance(const std::string& text, double& tolerance) {
    // Keeps out what strtod would also take: signs, exponents, hexadecimal, "inf" and "nan".
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    tolerance = std::strtod(text.c_str(), &end);
    // Text left over means it was no single number: 1.2.3 stops at the second point and is
    // refused.
    return end == text.c_str() + text.size();
}

}  // namespace

// "K03:2 K07" gives (K03, 2) and (K07, 0), column 0 standing for every value of the station.
bool ReadFlatExempt(const std::string& text, std::vector<std::pair<std::string, int>>& exempt) {
    std::vector<std::pair<std::string, int>> read;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find_first_of(" ,", at);
        const std::string item = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        // Two separators in a row, as in "K03, K07", make an empty item, which is skipped.
        if (item.empty()) {
            continue;
        }
        const size_t colon = item.find(':');
        const std::string station = item.substr(0, colon);
        int column = 0;
        if (colon != std::string::npos) {
            const std::string digit = item.substr(colon + 1);
            // Exactly one digit from 1 up to kHealthValues; "K03:", "K03:0" and "K03:12" are
            // refused.
            if (digit.size() != 1 || digit[0] < '1' || digit[0] > '0' + kHealthValues) {
                return false;
            }
            column = digit[0] - '0';
        }
        if (station.empty()) {
            return false;
        }
        read.emplace_back(station, column);
    }
    // Handed over only once the whole text was read, so a bad item leaves the caller's list as it
    // was.
    exempt = std::move(read);
    return true;
}

bool ReadWatchSettings(const CommandLine& command_line,
                       const std::function<const char*(const char*)>& environment,
                       WatchSettings& settings, std::string& error) {
    std::string name;
    std::string text = Setting(command_line.silent_after, "--silent-after", "PELERIN_SILENT_AFTER",
                               environment, name);
    if (!text.empty() && !ReadDuration(text, settings.health.silent_after)) {
        error = name + " takes a duration such as 6h, 90m or 2d, not " + text;
        return false;
    }
    text =
        Setting(command_line.flat_after, "--flat-after", "PELERIN_FLAT_AFTER", environment, name);
    if (!text.empty() && !ReadDuration(text, settings.health.flat_after)) {
        error = name + " takes a duration such as 12h, 90m or 2d, not " + text;
        return false;
    }
    text = Setting(command_line.flat_tolerance, "--flat-tolerance", "PELERIN_FLAT_TOLERANCE",
                   environment, name);
    if (!text.empty() && !ReadTolerance(text, settings.health.flat_tolerance)) {
        error = name + " takes a number of 0 or more, such as 0.1, not " + text;
        return false;
    }
    text = Setting(command_line.flat_exempt, "--flat-exempt", "PELERIN_FLAT_EXEMPT", environment,
                   name);
    if (!text.empty() && !ReadFlatExempt(text, settings.health.flat_exempt)) {
        error = name +
                " takes station codes, each with :1 to :8 for one of its values, such as "
                "\"K03:2 K07\", not " +
                text;
        return false;
    }
    text =
        Setting(command_line.run_period, "--run-period", "PELERIN_RUN_PERIOD", environment, name);
    int64_t period = kPackagedRunPeriod;
    if (!text.empty() && !ReadDuration(text, period)) {
        error = name + " takes a duration such as 3h, 1h or 1d, not " + text;
        return false;
    }
    // The period is read and checked even for a run by hand, which then gets 0.
    settings.schedule_period = command_line.scheduled ? period : 0;
    text = Setting(command_line.metrics, "--metrics", "PELERIN_METRICS_DIR", environment, name);
    settings.metrics_dir = text;
    const char* silent_status = environment("PELERIN_SILENT_STATUS");
    const std::string status = silent_status == nullptr ? "" : silent_status;
    // Only these exact spellings count; "Yes" is an error. Unset, "no" and "0" leave the setting
    // as it came in.
    if (status == "yes" || status == "1") {
        settings.silent_status = true;
    } else if (!status.empty() && status != "no" && status != "0") {
        error = "PELERIN_SILENT_STATUS takes yes or no, not " + status;
        return false;
    }
    const char* zone = environment("PELERIN_LOGGER_TZ");
    settings.logger_zone = zone == nullptr ? "" : zone;
    // The C library reads a zone it does not know as UTC, without a word.
    if (!settings.logger_zone.empty() && !KnownZone(settings.logger_zone)) {
        error = "PELERIN_LOGGER_TZ names no time zone of " + std::string(kZoneInfo) +
                " (such as Europe/Copenhagen): " + settings.logger_zone;
        return false;
    }
    return true;
}

}  // namespace pelerin
