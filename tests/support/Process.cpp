/*
 * Starts a program with fork and execve, its standard output and error going to two temporary
 * files that are read back as strings. The constructor starts the child, WaitForOutput rereads the
 * output file while it runs, and Wait collects the exit status and both files. A positive pid_
 * stands for a child not yet reaped; Wait sets it to -1, so Signal belongs before Wait. The files
 * last as long as the object, and the results are copies that outlive it.
 */
#include "support/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace pelerin {

namespace {

std::string MakeTempFile() {
    std::string pattern = "/tmp/pelerin-out-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    ::fchmod(fd, 0666);
    ::close(fd);
    return pattern;
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
    : out_path_(MakeTempFile()),
      err_path_(MakeTempFile()),
      timeout_seconds_(options.timeout_seconds) {
    // Everything the child needs is made before the fork: tests start children from several
    // threads, and the child of a threaded process may not allocate.
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (char** setting = environ; *setting != nullptr; ++setting) {
        env.push_back(*setting);
    }
    for (const auto& setting : options.environment) {
        env.push_back(const_cast<char*>(setting.c_str()));
    }
    env.push_back(nullptr);
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                       static_cast<rlim_t>(options.file_size_limit)};

    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    // The child allocates nothing from here on and leaves through _exit, which skips the parent's
    // destructors and buffered output. Wait then reports 126 for a failed chdir, change of user or
    // limit, and 127 for a failed execve.
    if (pid_ == 0) {
        const int out = ::open(out_path_.c_str(), O_WRONLY | O_TRUNC);
        const int err = ::open(err_path_.c_str(), O_WRONLY | O_TRUNC);
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        if (::chdir(options.cwd.c_str()) != 0) {
            ::_exit(126);
        }
        // Groups go before the user, because after setuid the process has no right to change them.
        // as_monitor wins when both flags are set; a caller that is not root keeps its own user.
        if ((options.as_nobody || options.as_monitor) && ::geteuid() == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
                ::setuid(options.as_monitor ? kMonitorUid : 65534) != 0) {
                ::_exit(126);
            }
        }
        // An ignored signal stays ignored across execve, so this holds in the started program too.
        if (options.file_size_limit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(126);
            }
        }
        ::execve(args[0], args.data(), env.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::unlink(out_path_.c_str());
    ::unlink(err_path_.c_str());
}

void ChildProcess::Signal(int signal_number) const {
    ::kill(pid_, signal_number);
}

bool ChildProcess::WaitForOutput(const std::string& text, int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The file is looked at before the clock, so text already there counts even with `seconds` 0.
    while (Slurp(out_path_).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

ProcessResult ChildProcess::Wait() {
    ProcessResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds_);
    for (;;) {
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The kernel may give a reaped pid to another process, so the destructor must not signal it.
    pid_ = -1;
    // Exit status 3 gives 3; a child ended at the timeout by SIGKILL, signal 9, gives 128 + 9 =
    // 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = Slurp(out_path_);
    result.err = Slurp(err_path_);
    return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    ChildProcess child(argv, options);
    return child.Wait();
}

}  // namespace pelerin
