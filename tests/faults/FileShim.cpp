// Preloaded into a run (LD_PRELOAD) to give it a file system the tests cannot mount, and to
// stop it at a chosen rename:
//
//   PELERIN_SHIM_NO_LINKS=1   link() and linkat() fail with EPERM, as on vfat
//   PELERIN_SHIM_AT=NAME      the first rename to a file named NAME (in any directory) ...
//   PELERIN_SHIM_DO=kill      ... kills the run just before it, as a power cut or an OOM kill;
//   PELERIN_SHIM_DO=hold      ... holds it there: a byte goes into the FIFO PELERIN_SHIM_HELD
//                             (which the test has open), and the run waits for one on the FIFO
//                             PELERIN_SHIM_GO.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

template <typename F>
F Next(F, const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool LinksRefused() {
    static const bool refused = std::getenv("PELERIN_SHIM_NO_LINKS") != nullptr;
    return refused;
}

// Once, at the first rename whose new name is the chosen one.
void AtRename(const char* to) {
    static std::atomic<bool> done{false};
    const char* at = std::getenv("PELERIN_SHIM_AT");
    const char* action = std::getenv("PELERIN_SHIM_DO");
    if (at == nullptr || action == nullptr || to == nullptr || done) {
        return;
    }
    const char* slash = std::strrchr(to, '/');
    if (std::strcmp(slash == nullptr ? to : slash + 1, at) != 0 || done.exchange(true)) {
        return;
    }
    if (std::strcmp(action, "kill") == 0) {
        ::raise(SIGKILL);
    }
    const char* held = std::getenv("PELERIN_SHIM_HELD");
    const char* go = std::getenv("PELERIN_SHIM_GO");
    if (std::strcmp(action, "hold") != 0 || held == nullptr || go == nullptr) {
        return;
    }
    // The run listens on `go` before it says it is held, so the test's byte cannot miss it.
    const int in = ::open(go, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char byte = 'h';
    const int out = ::open(held, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (out >= 0) {
        while (::write(out, &byte, 1) < 0 && errno == EINTR) {
        }
        ::close(out);
    }
    if (in >= 0) {
        pollfd wait{in, POLLIN, 0};
        while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
        }
        ::close(in);
    }
}

}  // namespace

extern "C" {

int link(const char* from, const char* to) {
    static const auto real = Next(&link, "link");
    if (LinksRefused()) {
        errno = EPERM;
        return -1;
    }
    return real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
    static const auto real = Next(&linkat, "linkat");
    if (LinksRefused()) {
        errno = EPERM;
        return -1;
    }
    return real(from_dir, from, to_dir, to, flags);
}

int rename(const char* from, const char* to) {
    static const auto real = Next(&rename, "rename");
    AtRename(to);
    return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static const auto real = Next(&renameat, "renameat");
    AtRename(to);
    return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    static const auto real = Next(&renameat2, "renameat2");
    AtRename(to);
    return real(from_dir, from, to_dir, to, flags);
}

}  // extern "C"
