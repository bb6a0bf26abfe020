/*
 * Test-side helpers that drive the vxsim simulator binary. SimProcess spawns it with stdout on a
 * pipe and stderr in a temp file, then reads stdout until the "ready" line to learn the pty path
 * and UDP port. Stop ends it with SIGTERM, then SIGKILL. SerialLink and UdpLink implement Link
 * over the raw pty and over a UDP socket bound to a random 127.x.y.z address, turning incoming
 * bytes into Reply values through the vx::sim frame builders and parsers. Control sends one
 * command line over a Unix socket, and AccessMaker needs a successful Prepare before Payload gives
 * anything useful.
 */
#include "tests/tools/vxsim/sim_harness.h"

#include "tests/support/temp_home.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace vx::test {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, clamped at 0 so poll never gets a negative (endless)
// timeout; a deadline 1500 ms ahead gives 1500, a passed one gives 0 and poll returns at once.
int Remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return int(std::max<long long>(left.count(), 0));
}

// Any byte that is not a hex digit yields 0 instead of failing, so an odd reply character just
// gives a zero nibble; 'b' gives 11.
unsigned HexValue(uint8_t c) {
    return c >= '0' && c <= '9'   ? unsigned(c - '0')
           : c >= 'A' && c <= 'F' ? unsigned(c - 'A' + 10)
           : c >= 'a' && c <= 'f' ? unsigned(c - 'a' + 10)
                                  : 0;
}

// Reads the two ASCII digits at `at` and `at + 1` with no digit check; the caller must keep `at +
// 1` in range, e.g. "37" gives 37.
unsigned Decimal(const Bytes& reply, size_t at) {
    return unsigned(reply[at] - '0') * 10 + unsigned(reply[at + 1] - '0');
}

} // namespace

std::filesystem::path SimPath() {
    // Resolving /proc/self/exe finds vxsim beside the test binary whatever the working directory
    // is.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "vxsim";
}

uint32_t RandomLoopback() {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<uint32_t> part(1, 254);
    // The first octet is 127 to stay on loopback, the others skip 0 and 255; parts 5, 6, 7 give
    // 0x7F050607.
    return (127U << 24) | (part(random) << 16) | (part(random) << 8) | part(random);
}

std::string AddressString(uint32_t address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

SimProcess::SimProcess(const std::vector<std::string>& args) {
    // The counter together with the pid keeps the stderr file of every SimProcess distinct, both
    // within this process and across parallel test processes.
    static int counter = 0;
    errFile_ = std::filesystem::temp_directory_path() /
               ("vxsim_err_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    int out[2];
    // On failure pid_ stays -1 and started_ false, so started() reports it and Stop returns -1.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    std::vector<std::string> all = {SimPath().string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : all) {
        // posix_spawn wants writable char*, so the pointers come from the strings in `all`, which
        // must outlive the spawn call.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 gives the child a stdout without close-on-exec, while both original pipe ends close in
    // the child at exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // Truncating means Errors shows only this run's stderr.
    posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    // Start-up prints where it serves, then "ready".
    const auto deadline = Clock::now() + 20s;
    char buffer[512];
    // Reading stops at "ready\n", end of file, a read error or the 20 s deadline; only what
    // arrived by then is parsed.
    while (output_.find("ready\n") == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, Remaining(deadline)) <= 0) {
            break;
        }
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        output_.append(buffer, size_t(n));
    }
    ::close(out[0]);
    std::istringstream lines(output_);
    std::string word;
    while (lines >> word) {
        if (word == "pty") {
            lines >> ptyPath_;
        } else if (word == "udp") {
            std::string address;
            lines >> address;
            udpPort_ = uint16_t(std::stoul(address.substr(address.rfind(':') + 1)));
        } else if (word == "ready") {
            // Only a "ready" word marks success; a child that died early leaves started_ false.
            started_ = true;
        }
    }
}

SimProcess::~SimProcess() {
    // The child is stopped first so it no longer writes into the file being removed.
    Stop();
    std::error_code ignored;
    std::filesystem::remove(errFile_, ignored);
}

int SimProcess::Stop() {
    // Never spawned or already stopped gives -1, so a second Stop (or the destructor after one)
    // does nothing.
    if (pid_ < 0) {
        return -1;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + 20s;
    pid_t done = 0;
    // Polls every 10 ms for up to 20 s, then kills and waits blocking, so no zombie is left
    // behind.
    while ((done = ::waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    if (done == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // Only a normal exit within the deadline gives an exit code; death by signal or the SIGKILL
    // path gives -1.
    return done == 0 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

std::string SimProcess::Errors() const {
    return ReadText(errFile_);
}

SerialLink::SerialLink(const std::string& path) {
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) {
        // Raw mode turns off echo, line editing and byte translation so frame bytes pass
        // unchanged; errors here are ignored.
        termios tio{};
        ::tcgetattr(fd_, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(fd_, TCSANOW, &tio);
    }
}

SerialLink::~SerialLink() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Loops over partial writes and stops silently on an error or a zero-byte write; tests use it for
// hand-made byte streams.
void SerialLink::SendRaw(const Bytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += size_t(n);
    }
}

void SerialLink::Send(const Bytes& payload) {
    SendRaw(vx::sim::BuildRsFrame(payload));
}

// pending_ holds decoded replies not yet returned; bytes are read until at least one reply is
// queued or the deadline passes.
std::optional<Reply> SerialLink::Receive(std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    while (pending_.empty()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, Remaining(deadline)) <= 0) {
            return std::nullopt;
        }
        // One byte at a time, so bytes of a following frame stay for the next call.
        uint8_t byte = 0;
        if (::read(fd_, &byte, 1) != 1) {
            return std::nullopt;
        }
        // Feed reports something only when a frame ends; malformed input is dropped, and any kind
        // other than Frame is kept with crcOk false.
        if (auto event = reader_.Feed(byte)) {
            if (event->kind != vx::sim::RsEvent::Kind::Malformed) {
                Reply reply;
                reply.payload = std::move(event->payload);
                reply.crcOk = event->kind == vx::sim::RsEvent::Kind::Frame;
                pending_.push_back(std::move(reply));
            }
        }
    }
    // Replies come out in arrival order.
    Reply reply = std::move(pending_.front());
    pending_.erase(pending_.begin());
    return reply;
}

UdpLink::UdpLink(uint32_t module, uint16_t port) : module_(module), port_(port) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Up to 20 random addresses are tried; if no bind succeeds, local_ still holds the last one
    // tried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        local_ = RandomLoopback();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(local_);
        // Port 0 lets the kernel pick a free port on the chosen address.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            break;
        }
    }
}

UdpLink::~UdpLink() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// The datagram goes out unchanged and the sendto result is ignored, so tests can send malformed
// frames.
void UdpLink::SendRaw(const Bytes& datagram) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(module_);
    to.sin_port = htons(port_);
    ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void UdpLink::Send(const Bytes& payload) {
    vx::sim::UdpHeader header;
    header.dstAddr = module_;
    header.srcAddr = local_;
    // Pre-increment from 0x0100 makes the first request carry 0x0101; lastId then returns the id
    // of the latest Send.
    header.id = ++id_;
    header.kind = 1;
    SendRaw(vx::sim::BuildUdpFrame(header, payload));
}

std::optional<Reply> UdpLink::Receive(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    // A single poll with no loop: the first datagram within `wait` is returned, whoever sent it.
    if (::poll(&p, 1, int(wait.count())) <= 0) {
        return std::nullopt;
    }
    // A datagram longer than 4096 bytes is cut to that size by recvfrom.
    uint8_t buffer[4096];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n =
        ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) {
        return std::nullopt;
    }
    Reply reply;
    const auto parsed = vx::sim::ParseUdpFrame({buffer, size_t(n)}, reply.header, reply.payload);
    reply.crcOk = parsed == vx::sim::UdpParse::Ok;
    // With a bad CRC, the bytes after the fixed header are still handed over raw so a test can
    // inspect them.
    if (parsed == vx::sim::UdpParse::BadCrc) {
        reply.payload.assign(buffer + vx::sim::kUdpHeaderSize, buffer + n);
    }
    // Host order, so the address compares directly with RandomLoopback values.
    reply.from = ntohl(from.sin_addr.s_addr);
    return reply;
}

std::string Control(const std::filesystem::path& socket, const std::string& command) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte is kept for the terminating zero; a longer path is cut off.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // If socket failed, fd is -1, connect fails too, and the marker string is returned.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return "(no connection)";
    }
    const std::string line = command + "\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string answer;
    char buffer[4096];
    const auto deadline = Clock::now() + kReplyWait;
    while (answer.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, Remaining(deadline)) <= 0) {
            break;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        answer.append(buffer, size_t(n));
    }
    ::close(fd);
    // Without a newline, find gives npos and the whole partial answer is returned; text after the
    // first line is dropped.
    return answer.substr(0, answer.find('\n'));
}

bool AccessMaker::Prepare(Link& link, const std::string& password) {
    const auto id = link.Exchange({0x71, 0x01, 0x02});
    const auto serial = link.Exchange({0x71, 0x01, 0x00});
    const auto date = link.Exchange({0x71, 0x01, 0x03});
    // Any missing reply or unexpected size returns false and leaves `scrambled` untouched.
    if (!id || id->payload.size() != 8 || !serial || serial->payload.size() != 12 || !date ||
        date->payload.size() != 22) {
        return false;
    }
    uint8_t k[5];
    // Key bytes come from hex digit pairs in the first two replies and from digit pairs of the
    // third, scaled by 1, 4 and 10 and cut to 8 bits; "45" at offset 14 gives 450, stored as 194.
    k[0] = uint8_t(HexValue(id->payload[5]) * 16 + HexValue(id->payload[6]));
    k[3] = uint8_t(HexValue(serial->payload[9]) * 16 + HexValue(serial->payload[10]));
    k[1] = uint8_t(Decimal(date->payload, 11));
    k[2] = uint8_t(4 * Decimal(date->payload, 17));
    k[4] = uint8_t(10 * Decimal(date->payload, 14));
    // Runs left to right, so each k[i] is mixed with k[i + 1] before that one changes; k[4] only
    // feeds k[3].
    for (int i = 0; i < 4; ++i) {
        k[i] ^= k[i + 1];
    }
    scrambled.assign(password.begin(), password.end());
    // The terminating zero is scrambled too, so P is the password length plus one.
    scrambled.push_back(0);
    for (size_t j = 0; j < scrambled.size(); ++j) {
        // The position term wraps at 8 bits: for j = 24, 11 * 24 = 264 gives 8.
        scrambled[j] = uint8_t(scrambled[j] ^ k[j % 4] ^ uint8_t(11 * j));
    }
    return true;
}

Bytes AccessMaker::Payload(const Bytes& prefix, unsigned padding) const {
    const size_t p = scrambled.size();
    // L is capped at 35. For "tajne", P = 6, so padding 0 gives L = 9 and padding 7 gives 16.
    const size_t l = std::min<size_t>(p + 3 + padding, 35);
    Bytes payload = prefix;
    payload.insert(payload.end(), scrambled.begin(), scrambled.end());
    // The size is L for a 3-byte prefix and L + 1 for a 4-byte one; the zeros after the scrambled
    // bytes are the padding, and scrambled bytes past the cap are cut off.
    payload.resize(l + (prefix.size() - 3), 0);
    return payload;
}

std::string ReadText(const std::filesystem::path& file) {
    // A missing or unreadable file gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WaitForText(const std::filesystem::path& file, const std::string& text,
                 std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    // Rereads the whole file every 20 ms; the text is checked before the deadline, so a match on
    // the last pass still counts.
    while (ReadText(file).find(text) == std::string::npos) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace vx::test
