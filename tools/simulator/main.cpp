// pelerin-logger: a measuring-station logger on a pseudo-terminal, for tests and the demo.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/encoder/TransferGenerator.h"
#include "tools/simulator/LoggerSession.h"
#include "tools/simulator/Pty.h"
#include "watch/Duration.h"

namespace {

const char kUsage[] =
    "Usage: pelerin-logger --link PATH [TRANSFER OPTIONS] [LINE OPTIONS]\n"
    "\n"
    "Opens a pseudo-terminal, makes PATH a symbolic link to it (name PATH on line 2 of the\n"
    "system file), and plays one logger conversation: \"T\" gets a reply line, \"P\" the\n"
    "transfer, and then it waits for \"O\". Every event goes to the log with its time in ms.\n"
    "Exit status: 0 when \"O\" came, 1 when the session ended without it, 2 after a hang-up\n"
    "that was asked for, 64 for bad options, 74 when the line could not be set up.\n"
    "\n"
    "Transfer (one of):\n"
    "  --transfer FILE        send the bytes of FILE\n"
    "  --generate             send a generated transfer (the default), shaped by\n"
    "    --stations N --days D --values V --seed S --no-damage --shapes --flat STATION[:V]\n"
    "                         as pelerin-encode does (N is 1 to 99)\n"
    "    --state FILE         start where the last acknowledged transfer ended; moved on\n"
    "                         only when \"O\" comes, as a logger forgets only what was taken\n"
    "    --keep-time          record as time passes: send every ten-minute record up to the\n"
    "                         logger's clock (the machine's), none after it; a logger new to\n"
    "                         --state (no file yet) began D days before, and the file says so\n"
    "    --clock-ahead TIME   with --keep-time, the logger's clock runs TIME ahead (90m, 2d)\n"
    "Line:\n"
    "  --baud B               pace the stream at B baud (10 bits a byte); default unpaced\n"
    "  --reply TEXT           the reply line without its LF (default PELERIN-LOGGER 1.0)\n"
    "  --no-answer            never answer \"T\"\n"
    "  --answer-on K          answer only from the K-th \"T\" on\n"
    "  --short N              send only the first N bytes of the stream\n"
    "  --pause-at N:MS        fall silent for MS ms before byte N\n"
    "  --hang-up-at N         hang up before byte N\n"
    "  --garbage N            N stray bytes before the first record\n"
    "  --group NAME           give the pseudo-terminal to group NAME (a run as another user\n"
    "                         in that group can then open it; with --mode 0660)\n"
    "  --mode OCTAL           the pseudo-terminal's mode (default as the system makes it)\n"
    "  --quiet S              end the session after S s without a word (default 30), counted\n"
    "                         from the first \"T\" (before it, at least two minutes)\n"
    "  --log FILE             the log (default standard error)\n"
    "  --sent FILE            the bytes that went out after \"P\", garbage included\n";

// Holds the link's path for the signal handler, which has no access to main's own strings. It
// stays empty until the link exists, and the catch block in main tests its first byte to learn
// whether there is a link to remove.
char g_link[4096];

// Calls only unlink and _exit, which POSIX allows inside a signal handler. _exit runs no
// destructors and flushes no stdio buffers; its status 1 is the one main also returns for a
// session that ended without "O".
void RemoveLinkAndExit(int) {
    ::unlink(g_link);
    ::_exit(1);
}

// False only when the file cannot be opened, and bytes is then left as it was. An empty file gives
// true and no bytes, so an empty state file goes on to Parse instead of passing for a logger that
// is new.
bool ReadFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    // The streambuf iterator copies the bytes as they are, where formatted reading would skip
    // white space.
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// Reads a whole decimal text within min and max, both included. strtol stops at the first
// character it cannot use, so "12x" leaves end on the x and is refused. An empty text leaves end
// on its closing NUL and needs the test of its own. value is overwritten even when the result is
// false.
bool Number(const char* text, long min, long max, long& value) {
    char* end = nullptr;
    // strtol reports an overflow through errno but never clears it, so an old error would spoil a
    // good number.
    errno = 0;
    value = std::strtol(text, &end, 10);
    return *text != '\0' && *end == '\0' && errno == 0 && value >= min && value <= max;
}

// The logger's wall clock: the machine's local time, `ahead` seconds on.
pelerin::encoder::WallClock LoggerClock(int64_t ahead) {
    // The offset is added before the split into calendar fields, so it carries over hours, days
    // and months: 90 minutes on from 23:00 is 00:30 of the next day.
    const time_t now = ::time(nullptr) + static_cast<time_t>(ahead);
    tm local{};
    ::localtime_r(&now, &local);
    // tm counts years from 1900 and months from 0, and the seconds are dropped.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

std::string ClockText(const pelerin::encoder::WallClock& clock) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", clock.year, clock.month, clock.day,
                  clock.hour, clock.minute);
    return text;
}

bool WriteState(const std::string& path, const pelerin::encoder::GeneratorState& state) {
    std::ofstream out(path, std::ios::trunc);
    // If the open failed, this does nothing and the stream stays failed, so one test at the end
    // covers open, write and close.
    out << state.Text() << "\n";
    // Closed before the test because buffered text may reach the file only now, and a full disk
    // would show up here.
    out.close();
    return static_cast<bool>(out);
}

// Returns the status for bad options, so that main can report a problem and leave in one
// statement.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "pelerin-logger: %s\n%s", problem.c_str(), kUsage);
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pelerin;
    std::string link;
    std::string transfer_path;
    std::string state_path;
    std::string log_path;
    std::string sent_path;
    std::string group;
    // -1 means that no mode was asked for; 0 cannot mean that, since --mode accepts it.
    long mode = -1;
    bool keep_time = false;
    int64_t clock_ahead = 0;
    encoder::GeneratorSettings generator;
    simulator::SessionSettings session;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] != nullptr ? argv[i] : "";
        // Only a look ahead: a branch that uses the value must move i itself, or the value would
        // be read next as an option. An option that ends the line has a null value here, and a
        // branch that tests for it then does not match.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        // A known option with a value out of its range is said as such, not as unknown.
        std::string wanted;
        // Runs only once the option's name has matched, because it stands after the && in each
        // branch. On failure it leaves its message in wanted and returns false; the chain then
        // falls through the other names, none of which match, to the branch that prints it. With
        // "--quiet 0" that is "--quiet wants a whole number from 1 to 86400, not 0".
        auto number = [&](long min, long max) {
            ++i;
            if (value != nullptr && Number(value, min, max, n)) {
                return true;
            }
            wanted = arg + " wants a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + (value != nullptr ? std::string(", not ") + value : "");
            return false;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--link" && value != nullptr) {
            link = argv[++i];
        } else if (arg == "--transfer" && value != nullptr) {
            // A path here wins over the generator options in whatever order they come, since the
            // transfer is chosen only after the loop.
            transfer_path = argv[++i];
        } else if (arg == "--generate") {
        } else if (arg == "--state" && value != nullptr) {
            state_path = argv[++i];
        } else if (arg == "--sent" && value != nullptr) {
            sent_path = argv[++i];
        } else if (arg == "--log" && value != nullptr) {
            log_path = argv[++i];
        } else if (arg == "--reply" && value != nullptr) {
            session.reply = std::string(argv[++i]) + "\n";
        } else if (arg == "--no-answer") {
            // 0 lies outside the 1 to 1000 that --answer-on takes. The two options share this
            // field, so the later one on the line wins.
            session.answer_on = 0;
        } else if (arg == "--no-damage") {
            generator.damage = false;
        } else if (arg == "--shapes") {
            generator.shapes = true;
        } else if (arg == "--flat" && value != nullptr) {
            encoder::FlatStretch stretch;
            if (!encoder::ReadFlatStretch(argv[++i], stretch)) {
                return Usage(std::string("--flat wants a station such as K02, or K02:3 for its "
                                         "value 3, not ") +
                             value);
            }
            // The option may be repeated, and each use adds a stretch.
            generator.flat.push_back(stretch);
        } else if (arg == "--keep-time") {
            keep_time = true;
        } else if (arg == "--clock-ahead" && value != nullptr) {
            // "90m" gives 5400. ReadDuration refuses zero and signs, so after the loop a
            // clock_ahead other than 0 shows that the option was given.
            if (!ReadDuration(argv[++i], clock_ahead)) {
                return Usage(std::string("--clock-ahead wants a duration such as 90m, 3h or 2d, "
                                         "not ") +
                             value);
            }
        } else if (arg == "--stations" && number(1, encoder::kMostStations)) {
            generator.stations = static_cast<int>(n);
        } else if (arg == "--days" && number(0, 100000)) {
            generator.days = static_cast<int>(n);
        } else if (arg == "--values" && number(0, 15)) {
            generator.values = static_cast<int>(n);
        } else if (arg == "--seed" && number(0, 0x7FFFFFFF)) {
            generator.seed = static_cast<uint32_t>(n);
        } else if (arg == "--baud" && number(0, 10000000)) {
            session.baud = static_cast<int>(n);
        } else if (arg == "--answer-on" && number(1, 1000)) {
            session.answer_on = static_cast<int>(n);
        } else if (arg == "--short" && number(0, 0x7FFFFFFF)) {
            session.short_stream = static_cast<size_t>(n);
        } else if (arg == "--hang-up-at" && number(0, 0x7FFFFFFF)) {
            session.hang_up_at = static_cast<size_t>(n);
        } else if (arg == "--garbage" && number(0, 1 << 24)) {
            session.garbage = static_cast<size_t>(n);
        } else if (arg == "--group" && value != nullptr) {
            group = argv[++i];
        } else if (arg == "--mode" && value != nullptr) {
            ++i;
            char* end = nullptr;
            // Base 8 reads "0660" and "660" alike, as 432 in decimal. A digit 8 or 9 stops the
            // reading and is caught through end, and a number too large for a long comes back at
            // the limit of long, which the 0777 bound refuses.
            mode = std::strtol(value, &end, 8);
            if (*value == '\0' || *end != '\0' || mode < 0 || mode > 0777) {
                return Usage(std::string("--mode wants an octal mode such as 0660, not ") + value);
            }
        } else if (arg == "--quiet" && number(1, 86400)) {
            session.quiet_seconds = static_cast<int>(n);
        } else if (arg == "--pause-at" && value != nullptr) {
            ++i;
            const std::string text = value;
            const size_t colon = text.find(':');
            long ms = 0;
            // The test for a missing colon must come first: npos + 1 wraps to 0, and the second
            // substr would then take the whole text. "100:500" sets n to 100 and ms to 500, a
            // silence of half a second before byte 100.
            if (colon == std::string::npos ||
                !Number(text.substr(0, colon).c_str(), 0, 0x7FFFFFFF, n) ||
                !Number(text.substr(colon + 1).c_str(), 0, 3600000, ms)) {
                return Usage("--pause-at wants BYTE:MS, not " + text);
            }
            session.pause_at = static_cast<size_t>(n);
            session.pause_ms = static_cast<int>(ms);
        } else if (!wanted.empty()) {
            // Tested after all the names, so a known option with a bad number gets its own message
            // and not the one for an unexpected argument.
            return Usage(wanted);
        } else {
            return Usage("unexpected argument " + arg);
        }
    }
    // The upper limit leaves a byte for the closing NUL when the path is copied into g_link
    // further down.
    if (link.empty() || link.size() >= sizeof g_link) {
        return Usage("--link PATH is needed");
    }
    // The offset is used only where the logger keeps time, so without this check it would be
    // ignored in silence.
    if (clock_ahead != 0 && !keep_time) {
        return Usage("--clock-ahead is a fault of a logger that keeps time: it wants --keep-time");
    }
    // Checked when the whole line has been read, so the order of the options does not matter; an
    // empty text means no problem. The check is made even when --transfer leaves the generator
    // unused.
    if (const std::string problem = encoder::SettingsProblem(generator); !problem.empty()) {
        return Usage(problem);
    }

    std::string transfer;
    std::string recorded;  // what a logger that keeps time has, for the log
    encoder::GeneratorState state;
    if (!transfer_path.empty()) {
        if (!ReadFile(transfer_path, transfer)) {
            std::fprintf(stderr, "pelerin-logger: cannot read %s\n", transfer_path.c_str());
            return 74;
        }
    } else {
        std::string state_text;
        // Without a state path, or without a file that opens there, the logger counts as new.
        const bool known = !state_path.empty() && ReadFile(state_path, state_text);
        // A state that does not parse ends the run. Starting afresh instead could overwrite the
        // file and lose the place in it.
        if (known && !state.Parse(state_text)) {
            std::fprintf(stderr, "pelerin-logger: %s does not say where to go on\n",
                         state_path.c_str());
            return 74;
        }
        if (keep_time) {
            // Read once and used for both the records and the log text, so the two agree even when
            // a ten-minute mark passes in between.
            const encoder::WallClock clock = LoggerClock(clock_ahead);
            // Taken before the state can change, to be compared with it below. For a new logger it
            // is empty, so its first state counts as a change and is written.
            const std::string before = known ? state.Text() : "";
            if (!known) {
                state = encoder::BeganBefore(clock, generator.days);
            }
            // Needs the state's starting point, so BeganBefore has to come first for a new logger.
            const int slots = encoder::SlotsRecordedBy(clock, state);
            // A logger set going, or its clock put right, is so from now on, whether or not
            // this session is acknowledged.
            if (state.Text() != before && !state_path.empty() && !WriteState(state_path, state)) {
                std::fprintf(stderr, "pelerin-logger: cannot write %s\n", state_path.c_str());
                return 74;
            }
            // Built before GenerateTransfer moves the state on, while the state still names the
            // first record to be sent.
            const std::string next =
                ClockText({state.year, state.month, state.day, state.hour, state.minute});
            encoder::WallClock latest = clock;
            // Back to the last full ten minutes: at 14:37 the newest record is that of 14:30.
            latest.minute -= latest.minute % 10;
            recorded = slots == 0 ? ", nothing recorded from " + next
                                  : ", the records of " + next + " to " + ClockText(latest);
            recorded += " by the logger's clock " + ClockText(clock);
            transfer = encoder::GenerateTransfer(generator, state, slots);
        } else {
            transfer = encoder::GenerateTransfer(generator, state);
        }
    }

    std::FILE* log = stderr;
    // fopen is reached only when a path was given, so log is either standard error or an open file
    // from here on.
    if (!log_path.empty() && (log = std::fopen(log_path.c_str(), "w")) == nullptr) {
        std::fprintf(stderr, "pelerin-logger: cannot write %s\n", log_path.c_str());
        return 74;
    }

    try {
        Pty pty;
        // Held open so the master never sees a hang-up before the program has come.
        const int slave = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Non-blocking, so that a read or write on the master with nothing to do returns at once
        // instead of holding up the session.
        if (slave < 0 || ::fcntl(pty.Master(), F_SETFL, O_NONBLOCK) != 0) {
            throw std::runtime_error("cannot open " + pty.SlavePath());
        }
        // Started by root for a program that runs as its own user, as a scheduled run does.
        if (!group.empty()) {
            // The entry lies in storage that the C library may reuse at its next group lookup, so
            // it is used at once and not kept.
            const struct group* entry = ::getgrnam(group.c_str());
            if (entry == nullptr) {
                throw std::runtime_error("no group " + group);
            }
            // An owner of -1 leaves the owner as it is and changes the group alone.
            if (::chown(pty.SlavePath().c_str(), static_cast<uid_t>(-1), entry->gr_gid) != 0) {
                throw std::runtime_error("cannot give " + pty.SlavePath() + " to group " + group +
                                         ": " + std::strerror(errno));
            }
        }
        // Group and mode are set before the link appears, so a program that waits for the link
        // finds the terminal ready to open.
        if (mode >= 0 && ::chmod(pty.SlavePath().c_str(), static_cast<mode_t>(mode)) != 0) {
            throw std::runtime_error("cannot set the mode of " + pty.SlavePath() + ": " +
                                     std::strerror(errno));
        }
        // Published at once and whole: a new link renamed over any old one.
        const std::string temporary = link + ".new";
        ::unlink(temporary.c_str());
        // symlink refuses a name that exists, which is why a leftover temporary link is removed
        // first. The temporary name is in the same directory as the link, as rename needs to
        // replace it in one step.
        if (::symlink(pty.SlavePath().c_str(), temporary.c_str()) != 0 ||
            ::rename(temporary.c_str(), link.c_str()) != 0) {
            throw std::runtime_error("cannot make the link " + link + ": " + std::strerror(errno));
        }
        // Filled before the handlers are installed, since they unlink whatever it holds. From here
        // on the catch block removes the link as well.
        std::strcpy(g_link, link.c_str());
        ::signal(SIGTERM, RemoveLinkAndExit);
        ::signal(SIGINT, RemoveLinkAndExit);
        // The terminal it was started from closing ends it too.
        ::signal(SIGHUP, RemoveLinkAndExit);
        ::signal(SIGPIPE, SIG_IGN);
        std::fprintf(log, "      0 %s is %s, %zu bytes to send%s\n", link.c_str(),
                     pty.SlavePath().c_str(), transfer.size(), recorded.c_str());

        simulator::LoggerSession conversation(pty.Master(), slave, transfer, session, log);
        const simulator::SessionEnd end = conversation.Run();
        // Closing the master is what the program on the terminal sees as the line hanging up.
        // After any other end the master is still open here.
        if (end == simulator::SessionEnd::kHungUp) {
            pty.CloseMaster();
        }
        ::unlink(link.c_str());
        ::close(slave);
        // Written whichever way the session ended, so a cut or unacknowledged transfer can be
        // compared too.
        if (!sent_path.empty()) {
            std::ofstream(sent_path, std::ios::binary | std::ios::trunc) << conversation.Sent();
        }
        // After any other end the file keeps its old position and the next run sends the same
        // records again. With --transfer the state was never read, and writing it would replace
        // the file's position with an unused default.
        if (end == simulator::SessionEnd::kAcknowledged && !state_path.empty() &&
            transfer_path.empty()) {
            WriteState(state_path, state);
        }
        return end == simulator::SessionEnd::kAcknowledged ? 0
               : end == simulator::SessionEnd::kHungUp     ? 2
                                                           : 1;
    } catch (const std::exception& error) {
        // A session that ended in an error leaves no link to a terminal that is gone.
        if (g_link[0] != '\0') {
            ::unlink(g_link);
        }
        std::fprintf(stderr, "pelerin-logger: %s\n", error.what());
        return 74;
    }
}
