#include "platform/TermiosSerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/Errors.h"

namespace pelerin {

namespace {

constexpr int kWriteTimeoutMs = 100;

struct StandardRate {
    int32_t rate;
    speed_t speed;
};

const StandardRate kStandardRates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool StandardSpeed(int32_t rate, speed_t& speed) {
    for (const auto& entry : kStandardRates) {
        if (entry.rate == rate) {
            speed = entry.speed;
            return true;
        }
    }
    return false;
}

tcflag_t DataBitsFlag(int data_bits) {
    switch (data_bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

tcflag_t ParityFlags(Parity parity) {
    switch (parity) {
        case Parity::Odd:
            return PARENB | PARODD;
        case Parity::Even:
            return PARENB;
        case Parity::Mark:
            return PARENB | CMSPAR | PARODD;
        case Parity::Space:
            return PARENB | CMSPAR;
        case Parity::None:
            break;
    }
    return 0;
}

// Raw input and output: every byte value arrives as sent, nothing is translated, no
// software flow control. Hardware handshake stays as the port has it.
void MakeRaw(termios& tio, const LineSettings& settings) {
    tio.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                               ICRNL | IUCLC | IXON | IXOFF | IXANY | IMAXBEL);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    tio.c_cflag |= DataBitsFlag(settings.data_bits) | ParityFlags(settings.parity);
    if (settings.stop_bits != StopBits::One) {
        tio.c_cflag |= CSTOPB;
    }
    // Ignore the carrier line, and drop DTR and RTS when the port is closed so the logger
    // sees the session end.
    tio.c_cflag |= CLOCAL | CREAD | HUPCL;
    // Reads return at once with what has arrived.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
}

// The slave side of a Unix 98 pseudo-terminal (/dev/pts/N).
bool IsPseudoTerminal(const struct stat& st) {
    constexpr unsigned kFirstPtsMajor = 136;
    constexpr unsigned kPtsMajors = 8;
    return ::major(st.st_rdev) - kFirstPtsMajor < kPtsMajors;
}

int MillisecondsSince(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                            (now.tv_nsec - start.tv_nsec) / 1000000);
}

}  // namespace

std::string DevicePath(const std::string& device_name) {
    if (device_name.empty() || device_name[0] == '/') {
        return device_name;
    }
    return "/dev/" + device_name;
}

void TermiosSerialPort::Open(const LineSettings& settings) {
    if (IsOpen()) {
        throw ECommError("Port already assigned (open)", -1);
    }
    const std::string path = DevicePath(settings.device_name);
    UniqueFd fd(RetryOnEintr(
        [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK); }));
    if (!fd.Valid()) {
        throw ECommError("Error accessing specified device", errno);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        throw ECommError("Invalid device handle, access denied", -1);
    }
    // Not shared with other programs: the lock keeps out every cooperating program, root
    // included, and TIOCEXCL keeps out plain opens by other users. Both end with this
    // process, however it ends, except TIOCEXCL on a pseudo-terminal: its other side keeps
    // the terminal alive, so a killed run would lock every later one out. There the lock
    // alone holds the line.
    if (RetryOnEintr([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0) {
        throw ECommError("Error accessing specified device", errno == EWOULDBLOCK ? EBUSY : errno);
    }
    termios tio{};
    if (::tcgetattr(fd.Get(), &tio) != 0) {
        throw ECommError("Error updating DataControlBlock", errno);
    }
    const bool exclusive = !IsPseudoTerminal(st);
    if (exclusive && ::ioctl(fd.Get(), TIOCEXCL) != 0) {
        throw ECommError("Error accessing specified device", errno);
    }
    MakeRaw(tio, settings);
    speed_t speed = B9600;
    const bool standard = StandardSpeed(settings.baud_rate, speed);
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0 ||
        ::tcsetattr(fd.Get(), TCSANOW, &tio) != 0) {
        throw ECommError("Error updating DataControlBlock", errno);
    }
    if (!standard) {
        const int code = SetArbitraryBaudRate(fd.Get(), settings.baud_rate);
        if (code != 0) {
            throw ECommError("Error updating DataControlBlock", code);
        }
    }
    // Bytes that waited on the line from before this run (a logger's late answer to an
    // earlier one, noise at power-up) must not pass for the reply to this run's "T".
    if (::tcflush(fd.Get(), TCIFLUSH) != 0) {
        throw ECommError("Error updating DataControlBlock", errno);
    }
    fd_ = std::move(fd);
    exclusive_ = exclusive;
}

void TermiosSerialPort::Close() {
    if (IsOpen()) {
        if (exclusive_) {
            ::ioctl(fd_.Get(), TIOCNXCL);
        }
        fd_.Reset();
    }
}

bool TermiosSerialPort::SetModemLine(int line, bool on) {
    if (!IsOpen()) {
        throw ECommError("Port not open, unable to complete operation", -1);
    }
    if (::ioctl(fd_.Get(), on ? TIOCMBIS : TIOCMBIC, &line) == 0) {
        return true;
    }
    // Pseudo-terminals and some adapters have no modem lines; the link works without them.
    if (errno == ENOTTY || errno == EINVAL) {
        return false;
    }
    throw ECommError("EscapeCommFunction failure", errno);
}

bool TermiosSerialPort::SetDTR(bool on) {
    return SetModemLine(TIOCM_DTR, on);
}

bool TermiosSerialPort::SetRTS(bool on) {
    return SetModemLine(TIOCM_RTS, on);
}

int TermiosSerialPort::Write(const uint8_t* data, int length) {
    if (!IsOpen()) {
        throw ECommError("Write error", EBADF);
    }
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    int written = 0;
    while (written < length) {
        const ssize_t n = RetryOnEintr([&] {
            return ::write(fd_.Get(), data + written, static_cast<size_t>(length - written));
        });
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN) {
            throw ECommError("Write error", errno);
        }
        const int left = kWriteTimeoutMs - MillisecondsSince(start);
        pollfd p{fd_.Get(), POLLOUT, 0};
        if (left <= 0 || RetryOnEintr([&] { return ::poll(&p, 1, left); }) <= 0) {
            return -1;
        }
    }
    return written;
}

int TermiosSerialPort::Read(uint8_t* buffer, int length) {
    if (!IsOpen()) {
        throw ECommError("Read error", EBADF);
    }
    const ssize_t n =
        RetryOnEintr([&] { return ::read(fd_.Get(), buffer, static_cast<size_t>(length)); });
    if (n < 0) {
        if (errno == EAGAIN) {
            return 0;
        }
        throw ECommError("Read error", errno);
    }
    return static_cast<int>(n);
}

int TermiosSerialPort::BytesWaiting() {
    if (!IsOpen()) {
        return 0;
    }
    int waiting = 0;
    if (::ioctl(fd_.Get(), FIONREAD, &waiting) != 0) {
        throw ECommError("Read error", errno);
    }
    if (waiting > 0) {
        return waiting;
    }
    // An unplugged adapter or a closed peer shows as a hang-up, never as a quiet line.
    pollfd p{fd_.Get(), POLLIN, 0};
    if (RetryOnEintr([&] { return ::poll(&p, 1, 0); }) > 0 &&
        (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        throw ECommError("Read error", EIO);
    }
    return 0;
}

}  // namespace pelerin
