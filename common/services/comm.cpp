/*
 * Drives one serial port from a worker thread. InitComm opens the device, takes a lock and sets it
 * to raw mode, and Execute then loops over Reading, Writing and WaitForPort until terminated.
 * Write copies data into a single pending buffer under writeLock_ and wakes the poll through an
 * eventfd, and Writing drains that buffer over as many rounds as needed before setting WriteDone.
 * Input goes straight to GiQueue in raw mode; otherwise it collects in frame_, which RtAdd flushes
 * to RtQueue. A hang-up or hard I/O error goes through ReportLost, which closes the port and drops
 * pending output.
 */
#include "common/services/comm.h"

#include "common/framing/queue.h"
#include "common/services/log.h"
#include "common/services/settings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr size_t kDeviceChars = 255;

// A rate not listed here, such as 14400 or 230400, is set up as B9600.
speed_t Speed(int baud) {
    switch (baud) {
    case 110:
        return B110;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B9600;
    }
}

// The device of COM<n>: Settings\ComDevice<n> when set, else /dev/ttyS<n-1>.
std::string DeviceOf(int port) {
    char name[32];
    std::snprintf(name, sizeof name, "ComDevice%d", port);
    // 255 characters at up to four bytes each plus the terminating zero make 1021 bytes.
    char device[kDeviceChars * 4 + 1] = {};
    GET_KEY("Settings", name, "", device, sizeof device);
    if (device[0] != '\0') {
        return device;
    }
    char fallback[32];
    // COM1 falls back to /dev/ttyS0.
    std::snprintf(fallback, sizeof fallback, "/dev/ttyS%d", port - 1);
    return fallback;
}

bool ReadCounters(int fd, vx::LineCounters& counters) {
    serial_icounter_struct icount{};
    // When the driver has no TIOCGICOUNT, haveCounters_ stays false and line errors are not
    // reported.
    if (ioctl(fd, TIOCGICOUNT, &icount) != 0) {
        return false;
    }
    counters = {icount.frame, icount.overrun, icount.parity, icount.brk, icount.buf_overrun};
    return true;
}

} // namespace

TComm::TComm([[maybe_unused]] QWidget* owner, int port, std::atomic<uint8_t>* alive,
             std::atomic<int32_t>* step, uint8_t* rawMode, bool createSuspended)
    : alive_(alive), step_(step), rawMode_(rawMode) {
    // Write adds to this counter so a poll in WaitForPort returns at once. If creating it fails
    // (-1), new data waits for the poll timeout instead.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The port starts at 9600 8N1. On failure, InitFailed keeps the loop in Execute from ever
    // running.
    if (!InitComm(port, 9600, 'N', 8, 1)) {
        InitFailed = 1;
    }
    if (!createSuspended) {
        Resume();
    }
}

TComm::~TComm() {
    // The thread is stopped before the descriptor closes, so Execute never uses a closed fd_.
    Stop();
    DeinitComm();
    if (wakeFd_ >= 0) {
        close(wakeFd_);
    }
}

int64_t TComm::NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TComm::ShowInfo(const std::string& caption, const std::vector<std::string>& lines) {
    // While this is set, Execute keeps waiting after termination until the dialog is closed.
    InfoShown = 1;
    vx::ShowCommInfo(caption, lines);
    InfoShown = 0;
}

bool TComm::InitComm(int port, int baud, char parity, int data, int stop) {
    DeinitComm();
    line_ = vx::NormaliseCommLine(port, baud, parity, data, stop);
    portName_ = "COM" + std::to_string(line_.port);
    device_ = DeviceOf(line_.port);
    const std::string settings = line_.SettingsText();

    int fd = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // errno is saved at once, because close and flock below may overwrite it.
    int error = errno;
    // Two programs must never share a port: an advisory lock between our own processes and
    // the terminal's exclusive mode against everybody else.
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held by another of our processes is reported as EBUSY.
        error = errno == EWOULDBLOCK ? EBUSY : errno;
        close(fd);
        fd = -1;
    }
    if (fd < 0) {
        char text[320];
        std::snprintf(text, sizeof text, "%s %s: %s", portName_.c_str(), device_.c_str(),
                      std::strerror(error));
        Log(0, text);
        ShowInfo(portName_, vx::OpenFailureLines(error, settings));
        return false;
    }
    const char* failed = nullptr;
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        failed = "BuildCommDCB()";
    } else {
        // Raw mode turns off echo and line editing. CLOCAL ignores modem control lines, CREAD
        // enables the receiver, and clearing CRTSCTS drops hardware flow control.
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
        // A data size of 7 gives CS7; any other value gives CS8.
        tio.c_cflag |= line_.data == 7 ? CS7 : CS8;
        if (line_.parity != 'N') {
            // 'O' selects odd parity and any other letter except 'N' selects even. INPCK turns on
            // parity checking for received bytes.
            tio.c_cflag |= PARENB | (line_.parity == 'O' ? PARODD : 0);
            tio.c_iflag |= INPCK;
        }
        if (line_.stop == 2) {
            tio.c_cflag |= CSTOPB;
        }
        // With the O_NONBLOCK open, read returns whatever is buffered and never waits.
        tio.c_cc[VMIN] = 0;
        tio.c_cc[VTIME] = 0;
        if (cfsetispeed(&tio, Speed(line_.baud)) != 0 ||
            cfsetospeed(&tio, Speed(line_.baud)) != 0) {
            failed = "BuildCommDCB()";
        } else if (tcsetattr(fd, TCSANOW, &tio) != 0) {
            failed = "SetCommState()";
        }
    }
    if (failed != nullptr) {
        char text[320];
        std::snprintf(text, sizeof text, "%s %s: %s %s", portName_.c_str(), device_.c_str(), failed,
                      std::strerror(errno));
        Log(0, text);
        close(fd);
        ShowInfo(portName_, {"Funkcja", failed, "zakończona", "niepowodzeniem"});
        return false;
    }
    // Exclusive mode makes later opens of this tty fail until DeinitComm clears it with TIOCNXCL.
    ioctl(fd, TIOCEXCL);
    fd_ = fd;
    // These counters are the baseline that later line-error deltas in Reading are measured from.
    haveCounters_ = ReadCounters(fd_, counters_);
    hangUp_ = false;
    Lost = 0;
    Opened = 1;
    return true;
}

void TComm::DeinitComm() {
    if (fd_ >= 0) {
        // Opened is cleared first, so Write stops queueing data for a port that is closing.
        Opened = 0;
        ioctl(fd_, TIOCNXCL);
        close(fd_);
        fd_ = -1;
    }
}

bool TComm::Write(const void* data, size_t length) {
    std::lock_guard lock(writeLock_);
    // While no port is open, data is discarded and the call still returns true. False means only
    // that the previous block is still pending.
    if (Opened == 0) {
        return true;
    }
    if (WritePending != 0) {
        return false;
    }
    // Anything past kBufferSize is cut off, and a zero length leaves nothing pending.
    pendingLength_ = std::min(length, kBufferSize);
    std::memcpy(writeBuffer_, data, pendingLength_);
    WritePending = pendingLength_ > 0 ? 1 : 0;
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        static_cast<void>(::write(wakeFd_, &one, sizeof one));
    }
    return true;
}

void TComm::ClearPending() {
    std::lock_guard lock(writeLock_);
    pendingLength_ = 0;
    WritePending = 0;
    // WriteDone is set here too, so anyone waiting for a write is released when the port is lost.
    WriteDone.Set();
}

void TComm::ReportLost(const char* what, int error) {
    char text[320];
    std::snprintf(text, sizeof text, "%s %s: %s %s", portName_.c_str(), device_.c_str(), what,
                  std::strerror(error));
    Log(0, text);
    Error(portName_.c_str(), "Port odłączony", device_.c_str(), std::strerror(error));
    Lost = 1;
    DeinitComm();
    // This must run without writeLock_ held, because ClearPending takes that lock.
    ClearPending();
}

void TComm::GiAdd() {
    if (GiQueue != nullptr) {
        GiQueue->Write(readBuffer_, static_cast<uint16_t>(lastRead_), 0, 0, 0, 1);
    }
}

void TComm::RtAdd() {
    if (RtQueue != nullptr) {
        RtQueue->Write(frame_.Data(), static_cast<uint16_t>(frame_.Accumulated()), 0, 0, 0, 1);
    }
    // The frame is cleared even when there is no RtQueue, so its bytes are dropped.
    frame_.Clear();
}

void TComm::RtAddI() {
    if (RtQueue != nullptr) {
        RtQueue->Write(readBuffer_, static_cast<uint16_t>(lastRead_), 0, 0, 0, 1);
    }
    lastRead_ = 0;
}

void TComm::Reading() {
    if (fd_ < 0) {
        return;
    }
    // rawMode_ belongs to the owner and may change from another thread, so it is read atomically.
    const bool raw = std::atomic_ref<uint8_t>(*rawMode_).load(std::memory_order_relaxed) != 0;
    int waiting = 0;
    // If FIONREAD fails, the descriptor is no longer usable and the port is treated as lost.
    if (ioctl(fd_, FIONREAD, &waiting) != 0) {
        ReportLost("FIONREAD", errno);
        return;
    }
    // lastRead_ is reset every call so old bytes are never queued twice.
    lastRead_ = 0;
    if (waiting <= 0 && hangUp_) {
        // Poll saw the line hang up and nothing is left to read: the device is gone.
        const ssize_t n = read(fd_, readBuffer_, kBufferSize);
        // After a hang-up, a read returning 0 means end of file and is reported as EIO. EAGAIN and
        // EINTR leave the port open.
        if (n <= 0 && (n == 0 || (errno != EAGAIN && errno != EINTR))) {
            ReportLost("read", n == 0 ? EIO : errno);
            return;
        }
        waiting = static_cast<int>(n);
        lastRead_ = static_cast<size_t>(n);
    } else if (waiting > 0) {
        if (haveCounters_) {
            vx::LineCounters now;
            if (ReadCounters(fd_, now)) {
                for (const char* text :
                     errors_.Report(vx::LineErrorBits(counters_, now), NowMs())) {
                    Error(portName_.c_str(), text);
                }
                counters_ = now;
            }
        }
        // At most kBufferSize bytes are taken per call; the rest waits for the next round.
        const size_t want = std::min(static_cast<size_t>(waiting), kBufferSize);
        const ssize_t n = read(fd_, readBuffer_, want);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            ReportLost("read", errno);
            return;
        }
        lastRead_ = n > 0 ? static_cast<size_t>(n) : 0;
        if (lastRead_ < want) {
            Error(portName_.c_str(), "Nie wszystkie dane zostały przeczytane");
        }
    }
    // Raw mode skips framing and passes each read on unchanged.
    if (raw) {
        if (lastRead_ > 0) {
            GiAdd();
        }
        return;
    }
    const int64_t now = NowMs();
    if (lastRead_ > 0) {
        // Add returns text for input it could not take, which is logged.
        const std::string excess = frame_.Add(readBuffer_, lastRead_, now);
        if (!excess.empty()) {
            Log(0, excess.c_str());
        }
    }
    // This is checked even when nothing was read, so a frame whose deadline passed during a poll
    // timeout still gets flushed.
    if (frame_.Due(now)) {
        RtAdd();
    }
}

void TComm::Writing() {
    std::unique_lock lock(writeLock_);
    if (fd_ < 0 || WritePending == 0) {
        return;
    }
    // The port is non-blocking, so the driver may accept only part of the block.
    const ssize_t n = ::write(fd_, writeBuffer_, pendingLength_);
    if (n < 0) {
        const int error = errno;
        if (error != EAGAIN && error != EINTR) {
            // Reporting drops the pending block, which takes the lock itself.
            lock.unlock();
            ReportLost("write", error);
        }
        return;
    }
    const auto written = static_cast<size_t>(n);
    if (written >= pendingLength_) {
        pendingLength_ = 0;
        WritePending = 0;
        WriteDone.Set();
        return;
    }
    // For example, 100 pending and 40 written leaves 60 bytes at the front, which go out after the
    // next POLLOUT.
    std::memmove(writeBuffer_, writeBuffer_ + written, pendingLength_ - written);
    pendingLength_ -= written;
}

void TComm::WaitForPort() {
    int timeout = kPollMs;
    const bool raw = std::atomic_ref<uint8_t>(*rawMode_).load(std::memory_order_relaxed) != 0;
    if (!raw && frame_.Accumulated() > 0) {
        // An open frame shortens the wait to its deadline, clamped to between 0 and kPollMs. A
        // deadline 30 ms away gives 30 unless kPollMs is smaller.
        timeout = static_cast<int>(std::clamp<int64_t>(frame_.Deadline() - NowMs(), 0, kPollMs));
    }
    pollfd fds[2] = {};
    nfds_t count = 0;
    if (wakeFd_ >= 0) {
        fds[count++] = {wakeFd_, POLLIN, 0};
    }
    // After a hang-up the port is no longer watched, because poll would report POLLHUP at once
    // every time and never wait.
    const bool watchPort = fd_ >= 0 && Active != 0 && !hangUp_;
    if (watchPort) {
        short events = POLLIN;
        // POLLOUT is asked for only while data is pending. An idle port is always writable and
        // would wake poll at once.
        if (WritePending != 0) {
            events |= POLLOUT;
        }
        fds[count++] = {fd_, events, 0};
    }
    if (poll(fds, count, timeout) <= 0) {
        return;
    }
    if (wakeFd_ >= 0 && (fds[0].revents & POLLIN) != 0) {
        uint64_t value = 0;
        // Reading the eventfd resets its counter, so a single wake is not seen twice.
        static_cast<void>(read(wakeFd_, &value, sizeof value));
    }
    // When the port is watched, it is the last entry in fds.
    if (watchPort && (fds[count - 1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        hangUp_ = true;
    }
}

void TComm::Execute() {
    // These step numbers let an owner see where the thread is, through step_.
    step_->store(1);
    termios tio{};
    const bool haveState = fd_ >= 0 && InitFailed == 0 && tcgetattr(fd_, &tio) == 0;
    step_->store(2);
    // Raise DTR and RTS: a modem and most adapters listen only while they are up.
    const int lines = TIOCM_DTR | TIOCM_RTS;
    step_->store(3);
    // DTR and RTS are raised only when the port opened and its attributes could be read.
    if (haveState && fd_ >= 0) {
        ioctl(fd_, TIOCMBIS, &lines);
    }
    step_->store(4);
    while (InitFailed == 0 && !Terminated()) {
        step_->store(5);
        if (Active != 0) {
            Reading();
            step_->store(6);
            Writing();
            step_->store(7);
        }
        step_->store(8);
        WaitForPort();
        step_->store(9);
        // The heartbeat is stored every round. Each round lasts at most about kPollMs because of
        // the poll timeout.
        alive_->store(1);
    }
    // The thread stays alive while an info dialog is open, keeping the heartbeat going, so the
    // port is not closed under the dialog.
    while (InfoShown != 0) {
        usleep(kPollMs * 1000);
        alive_->store(1);
    }
    // The port is closed on the thread itself. The destructor's DeinitComm then finds fd_ already
    // at -1.
    DeinitComm();
}
