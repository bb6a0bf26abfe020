#include "tools/vxsim/simulator.h"

#include "tools/vxsim/control.h"
#include "tools/vxsim/program_file.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace vx::sim {
namespace {

constexpr size_t kMaxDatagram = 4096;
constexpr size_t kMaxControlLine = 4096;

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

Simulator::Simulator(Options options) : options_(std::move(options)) {}

Simulator::~Simulator() {
    for (const Client& c : clients_) {
        ::close(c.fd);
    }
    for (const int fd : {ptyMaster_, ptySlave_, udp_, control_, signals_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    std::error_code ignored;
    if (linkMade_) {
        std::filesystem::remove(options_.link, ignored);
    }
    if (controlMade_) {
        std::filesystem::remove(options_.control, ignored);
    }
}

std::string Simulator::LoadModules() {
    ModuleState first;
    std::optional<StateFile> firstFile;
    if (!options_.stateFile.empty()) {
        firstFile.emplace(options_.stateFile);
        std::string error = firstFile->Load(first);
        if (!error.empty()) {
            return error;
        }
    }
    if (!options_.programFile.empty()) {
        std::string error = ReadProgramFile(options_.programFile, first.program);
        if (!error.empty()) {
            return error;
        }
    }
    for (const auto& [key, value] : options_.settings) {
        std::string error = ApplySetting(first, key, value);
        if (!error.empty()) {
            return error;
        }
    }
    context_.modules.push_back({options_.moduleAddress, Module(std::move(first)), firstFile});
    for (const ExtraModule& extra : options_.extraModules) {
        ModuleState state;
        std::optional<StateFile> file;
        if (!extra.stateFile.empty()) {
            file.emplace(extra.stateFile);
            std::string error = file->Load(state);
            if (!error.empty()) {
                return error;
            }
        }
        for (const SimModule& m : context_.modules) {
            if (m.address == extra.address) {
                return "two modules with the address " + AddressText(extra.address);
            }
        }
        context_.modules.push_back({extra.address, Module(std::move(state)), file});
    }
    // The state files show the module as it starts.
    for (SimModule& m : context_.modules) {
        context_.Save(m);
    }
    return context_.saveFailed ? "cannot write the state file" : "";
}

std::string Simulator::OpenPty() {
    char name[256] = {};
    if (::openpty(&ptyMaster_, &ptySlave_, name, nullptr, nullptr) != 0) {
        return Errno("openpty");
    }
    ptyPath_ = name;
    // Raw bytes both ways; the slave stays open here so the master never sees a hang-up
    // while no client has the line open.
    termios tio{};
    ::tcgetattr(ptySlave_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(ptySlave_, TCSANOW, &tio);
    SetNonBlocking(ptyMaster_);
    if (!options_.link.empty()) {
        std::error_code error;
        const std::filesystem::path link(options_.link);
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, error))) {
            std::filesystem::remove(link, error);
        }
        std::filesystem::create_symlink(ptyPath_, link, error);
        if (error) {
            return "cannot link " + options_.link + ": " + error.message();
        }
        linkMade_ = true;
    }
    std::printf("pty %s\n", ptyPath_.c_str());
    return {};
}

std::string Simulator::OpenUdp() {
    udp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (udp_ < 0) {
        return Errno("socket");
    }
    const int on = 1;
    ::setsockopt(udp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The address a request came to is the address its reply goes out from.
    ::setsockopt(udp_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(options_.udpAddress);
    address.sin_port = htons(options_.udpPort);
    if (::bind(udp_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return Errno("bind " + AddressText(options_.udpAddress) + ":" +
                     std::to_string(options_.udpPort));
    }
    socklen_t length = sizeof address;
    ::getsockname(udp_, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("udp %s:%u\n", AddressText(options_.udpAddress).c_str(),
                unsigned(ntohs(address.sin_port)));
    return {};
}

std::string Simulator::OpenControl() {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (options_.control.size() >= sizeof address.sun_path) {
        return "control socket path too long: " + options_.control;
    }
    std::memcpy(address.sun_path, options_.control.c_str(), options_.control.size());
    control_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (control_ < 0) {
        return Errno("socket");
    }
    // Only a socket left behind is replaced, never another kind of file.
    struct stat info {};
    if (::lstat(options_.control.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        ::unlink(options_.control.c_str());
    }
    if (::bind(control_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return Errno("bind " + options_.control);
    }
    controlMade_ = true;
    if (::listen(control_, 8) != 0) {
        return Errno("listen");
    }
    std::printf("control %s\n", options_.control.c_str());
    return {};
}

std::string Simulator::Start() {
    for (const auto& [name, value] : options_.faults) {
        std::string error = context_.faults.Set(name, value);
        if (!error.empty()) {
            return error;
        }
    }
    if (!options_.transcript.empty()) {
        std::string error = context_.transcript.Open(options_.transcript);
        if (!error.empty()) {
            return error;
        }
    }
    std::string error = LoadModules();
    if (error.empty() && options_.pty) {
        error = OpenPty();
    }
    if (error.empty() && options_.udp) {
        error = OpenUdp();
    }
    if (error.empty() && !options_.control.empty()) {
        error = OpenControl();
    }
    if (!error.empty()) {
        return error;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    signals_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    std::printf("ready\n");
    std::fflush(stdout);
    return {};
}

void Simulator::Answer(SimModule& module, Link link, std::span<const uint8_t> request,
                       const UdpHeader* header, const sockaddr_in* peer, const in_addr* local,
                       bool linkStartFrame) {
    const char* linkName = link == Link::Rs ? "rs" : "udp";
    context_.transcript.Line(linkName, module.address, "rx", request);
    std::vector<uint8_t> reply;
    std::string note;
    if (const auto code = context_.faults.InjectedError(request); code && !request.empty()) {
        reply = ErrorReply(request[0], *code);
        note = "injected";
    } else {
        Module::Result result = module.module.Handle(request, linkStartFrame);
        reply = std::move(result.reply);
        if (result.stateChanged) {
            context_.Save(module);
        }
    }
    if (reply.empty()) {
        return;
    }
    const Faults::Decision decision = context_.faults.NextReply();
    if (!decision.send) {
        context_.transcript.Line(linkName, module.address, "drop", reply, decision.dropReason);
        return;
    }
    Outgoing out;
    out.due = Clock::now() + std::chrono::milliseconds(decision.delayMs);
    out.link = link;
    out.module = module.address;
    out.payload = std::move(reply);
    if (header != nullptr) {
        out.header.dstAddr = header->srcAddr;
        out.header.srcAddr = header->dstAddr;
        out.header.id = header->id;
        out.header.kind = header->kind;
        out.peer = *peer;
        out.local = *local;
    }
    out.corruptCrc = decision.corruptCrc;
    out.note = note;
    if (decision.corruptCrc) {
        out.note += out.note.empty() ? "crc-corrupted" : " crc-corrupted";
    }
    out.order = order_++;
    if (decision.duplicate) {
        Outgoing copy = out;
        copy.order = order_++;
        copy.note += copy.note.empty() ? "duplicate" : " duplicate";
        schedule_.push_back(std::move(out));
        schedule_.push_back(std::move(copy));
    } else {
        schedule_.push_back(std::move(out));
    }
}

void Simulator::ReadPty() {
    uint8_t buffer[1024];
    for (;;) {
        const ssize_t n = ::read(ptyMaster_, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            std::optional<RsEvent> event = rsReader_.Feed(buffer[i]);
            if (!event) {
                continue;
            }
            SimModule& module = context_.modules.front();
            if (event->kind == RsEvent::Kind::Frame) {
                Answer(module, Link::Rs, event->payload, nullptr, nullptr, nullptr,
                       event->flag == 0);
            } else {
                context_.transcript.Line("rs", module.address, "bad", event->raw,
                                         event->kind == RsEvent::Kind::BadCrc ? "crc"
                                                                              : "malformed");
            }
        }
    }
}

void Simulator::ReadUdp() {
    for (;;) {
        uint8_t buffer[kMaxDatagram + 1];
        sockaddr_in peer{};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_name = &peer;
        message.msg_namelen = sizeof peer;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(udp_, &message, 0);
        if (n < 0) {
            return;
        }
        in_addr local{};
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                local = info.ipi_addr;
            }
        }
        const std::span<const uint8_t> datagram(buffer, std::min(size_t(n), kMaxDatagram));
        UdpHeader header;
        std::vector<uint8_t> payload;
        const UdpParse parsed = (message.msg_flags & MSG_TRUNC) || size_t(n) > kMaxDatagram
                                    ? UdpParse::LengthMismatch
                                    : ParseUdpFrame(datagram, header, payload);
        if (parsed != UdpParse::Ok) {
            const char* why = parsed == UdpParse::BadCrc     ? "crc"
                              : parsed == UdpParse::TooShort ? "short"
                                                             : "length";
            context_.transcript.Line("udp", ntohl(local.s_addr), "bad", datagram, why);
            continue;
        }
        SimModule* module = context_.ModuleFor(header.dstAddr);
        if (module == nullptr) {
            context_.transcript.Line("udp", header.dstAddr, "bad", datagram, "no module");
            continue;
        }
        Answer(*module, Link::Udp, payload, &header, &peer, &local, IsLinkStart(payload));
    }
}

void Simulator::SendUdp(const Outgoing& out) {
    const std::vector<uint8_t> datagram = BuildUdpFrame(out.header, out.payload, out.corruptCrc);
    iovec io{const_cast<uint8_t*>(datagram.data()), datagram.size()};
    msghdr message{};
    sockaddr_in peer = out.peer;
    message.msg_name = &peer;
    message.msg_namelen = sizeof peer;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    if (options_.udpAddress == 0 && out.local.s_addr != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&message);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_spec_dst = out.local;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    if (::sendmsg(udp_, &message, 0) < 0) {
        context_.transcript.Line("udp", out.module, "drop", out.payload, Errno("send"));
    }
}

void Simulator::Send(Outgoing& out, const std::string& extraNote) {
    std::string note = out.note;
    if (!extraNote.empty()) {
        note += note.empty() ? extraNote : " " + extraNote;
    }
    if (out.link == Link::Rs) {
        const std::vector<uint8_t> frame = BuildRsFrame(out.payload, out.corruptCrc);
        // At a throttled baud rate every byte takes its wire time after the one before.
        const auto now = Clock::now();
        const auto byteTime =
            context_.faults.baud() > 0
                ? std::chrono::nanoseconds(10'000'000'000LL / context_.faults.baud())
                : std::chrono::nanoseconds(0);
        auto at = std::max(now, serialFree_);
        for (const uint8_t b : frame) {
            at += byteTime;
            serialOut_.emplace_back(at, b);
        }
        serialFree_ = at;
        context_.transcript.Line("rs", out.module, "tx", out.payload, note);
        return;
    }
    context_.transcript.Line("udp", out.module, "tx", out.payload, note);
    SendUdp(out);
}

void Simulator::Dispatch(Clock::time_point now) {
    std::sort(schedule_.begin(), schedule_.end(), [](const Outgoing& a, const Outgoing& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    while (!schedule_.empty() && schedule_.front().due <= now) {
        Outgoing out = std::move(schedule_.front());
        schedule_.erase(schedule_.begin());
        if (out.link == Link::Udp && context_.faults.reorderMs() > 0) {
            if (held_) {
                Send(out, "");
                Send(*held_, "reordered");
                held_.reset();
            } else {
                held_ = std::move(out);
                heldUntil_ = now + std::chrono::milliseconds(context_.faults.reorderMs());
            }
            continue;
        }
        Send(out, "");
    }
    if (held_ && (heldUntil_ <= now || context_.faults.reorderMs() == 0)) {
        Send(*held_, "");
        held_.reset();
    }
}

void Simulator::WriteSerial(Clock::time_point now) {
    uint8_t buffer[512];
    while (!serialOut_.empty() && serialOut_.front().first <= now) {
        size_t n = 0;
        while (n < sizeof buffer && n < serialOut_.size() && serialOut_[n].first <= now) {
            buffer[n] = serialOut_[n].second;
            ++n;
        }
        const ssize_t written = ::write(ptyMaster_, buffer, n);
        if (written <= 0) {
            return; // full: wait until the line takes bytes again
        }
        serialOut_.erase(serialOut_.begin(), serialOut_.begin() + written);
    }
}

int Simulator::PollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    const auto earlier = [&](Clock::time_point t) {
        if (!next || t < *next) {
            next = t;
        }
    };
    for (const Outgoing& out : schedule_) {
        earlier(out.due);
    }
    if (held_) {
        earlier(heldUntil_);
    }
    if (!serialOut_.empty()) {
        earlier(serialOut_.front().first);
    }
    if (!next) {
        return -1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return int(std::clamp<long long>(wait, 0, 60'000));
}

void Simulator::AcceptControl() {
    for (;;) {
        const int fd = ::accept4(control_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        clients_.push_back({fd, {}});
    }
}

bool Simulator::ReadClient(Client& client) {
    char buffer[1024];
    for (;;) {
        const ssize_t n = ::read(client.fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        if (n < 0) {
            return true;
        }
        client.input.append(buffer, size_t(n));
        size_t end = 0;
        while ((end = client.input.find('\n')) != std::string::npos) {
            const std::string line = client.input.substr(0, end);
            client.input.erase(0, end + 1);
            const std::string answer = ExecuteControl(context_, line) + "\n";
            // Answers are short; a client that does not read them is dropped.
            if (::send(client.fd, answer.data(), answer.size(), MSG_NOSIGNAL) !=
                ssize_t(answer.size())) {
                return false;
            }
        }
        if (client.input.size() > kMaxControlLine) {
            return false;
        }
    }
}

int Simulator::Run() {
    while (!context_.quit) {
        std::vector<pollfd> fds;
        const auto add = [&](int fd, short events) {
            fds.push_back({fd, events, 0});
            return fds.size() - 1;
        };
        const size_t signalIndex = add(signals_, POLLIN);
        const size_t ptyIndex =
            ptyMaster_ >= 0 ? add(ptyMaster_, short(POLLIN | (serialOut_.empty() ? 0 : POLLOUT)))
                            : SIZE_MAX;
        const size_t udpIndex = udp_ >= 0 ? add(udp_, POLLIN) : SIZE_MAX;
        const size_t controlIndex = control_ >= 0 ? add(control_, POLLIN) : SIZE_MAX;
        const size_t firstClient = fds.size();
        for (const Client& c : clients_) {
            add(c.fd, POLLIN);
        }
        const int ready = ::poll(fds.data(), fds.size(), PollTimeout(Clock::now()));
        if (ready < 0 && errno != EINTR) {
            std::perror("vxsim: poll");
            return 2;
        }
        if (fds[signalIndex].revents & POLLIN) {
            break;
        }
        if (ptyIndex != SIZE_MAX && (fds[ptyIndex].revents & POLLIN)) {
            ReadPty();
        }
        if (udpIndex != SIZE_MAX && (fds[udpIndex].revents & POLLIN)) {
            ReadUdp();
        }
        if (controlIndex != SIZE_MAX && (fds[controlIndex].revents & POLLIN)) {
            AcceptControl();
        }
        std::vector<Client> kept;
        for (size_t i = 0; i < clients_.size(); ++i) {
            const size_t index = firstClient + i;
            const bool alive =
                index >= fds.size() || fds[index].revents == 0 || ReadClient(clients_[i]);
            if (alive) {
                kept.push_back(std::move(clients_[i]));
            } else {
                ::close(clients_[i].fd);
            }
        }
        clients_ = std::move(kept);
        const auto now = Clock::now();
        Dispatch(now);
        if (ptyMaster_ >= 0) {
            WriteSerial(Clock::now());
        }
    }
    return context_.saveFailed || context_.transcript.failed() ? 1 : 0;
}

} // namespace vx::sim
