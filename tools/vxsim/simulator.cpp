/*
 * Runs the simulator. Start opens everything in a fixed order and prints the lines a caller waits
 * for; Run is then a single poll loop over a signalfd, the pseudo-terminal master, the UDP socket,
 * the control listener and its clients. Serial bytes go through RsReader to the first module, and
 * datagrams go through ParseUdpFrame to the module ModuleFor picks. Answer logs the request,
 * applies injected errors and reply faults, and puts the reply into ReplyQueue. Each round Run
 * sends the due replies: RS frames go into the SerialPacer and are written as their time comes,
 * while UDP frames are sent at once and remembered so their echoes are not answered.
 */
#include "tools/vxsim/simulator.h"

#include "tools/vxsim/control.h"
#include "tools/vxsim/program_file.h"
#include "tools/vxsim/sockets.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace vx::sim {
namespace {

using namespace std::chrono_literals;

// Size of the receive buffer; a datagram cut to this size is refused as a length error.
constexpr size_t kMaxDatagram = 4096;
constexpr size_t kMaxControlLine = 4096;
// At most this many sent datagrams are kept for the echo check, each for about two seconds.
constexpr size_t kRecentlySent = 64;
// How often a closed serial line is checked for a new client.
constexpr int kLineCheckMs = 50;

// Adds a note word, with a space before it unless the note was empty.
void AddNote(std::string& note, const char* text) {
    note += note.empty() ? text : std::string(" ") + text;
}

} // namespace

Simulator::Simulator(Options options) : options_(std::move(options)) {}

// The link and the control socket file are removed only if this process made them, so a path it
// failed to create is not touched.
Simulator::~Simulator() {
    for (const Client& c : clients_) {
        ::close(c.fd);
    }
    for (const int fd : {ptyMaster_, udp_, control_, signals_}) {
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

// For the first module the state file is read first, then --program replaces its program, then the
// settings are applied in command-line order, so a setting overrides both files.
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
        // Checked against every module already added, the first one included, so no two modules
        // share a destination address.
        for (const SimModule& m : context_.modules) {
            if (m.address == extra.address) {
                return "two modules with the address " + AddressText(extra.address);
            }
        }
        ModuleState state;
        std::optional<StateFile> file;
        if (!extra.stateFile.empty()) {
            file.emplace(extra.stateFile);
            std::string error = file->Load(state);
            if (!error.empty()) {
                return error;
            }
        }
        context_.modules.push_back({extra.address, Module(std::move(state)), file});
    }
    // The state files show the modules as they start.
    for (SimModule& m : context_.modules) {
        context_.Save(m);
    }
    // A failed write of any starting state stops the start, and saveFailed stays set.
    return context_.saveFailed ? "cannot write the state file" : "";
}

std::string Simulator::OpenSerialSide() {
    std::string path;
    std::string error = OpenPty(ptyMaster_, path);
    if (!error.empty()) {
        return error;
    }
    if (!options_.link.empty()) {
        std::error_code failed;
        const std::filesystem::path link(options_.link);
        // Only a link left behind is replaced, never another kind of file.
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(link, failed))) {
            std::filesystem::remove(link, failed);
        }
        // create_symlink fails when anything is still at the path, such as a regular file, and
        // that error is returned; the error_code overloads never throw.
        std::filesystem::create_symlink(path, link, failed);
        if (failed) {
            return "cannot link " + options_.link + ": " + failed.message();
        }
        linkMade_ = true;
    }
    std::printf("pty %s\n", path.c_str());
    return {};
}

std::string Simulator::Start() {
    // Faults are set first, so a bad fault value stops the start before any file or socket is
    // touched. The transcript opens before the modules load, so state file failures can be noted
    // in it.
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
        error = OpenSerialSide();
    }
    if (error.empty() && options_.udp) {
        // Passed by reference, so the printed port is whatever OpenUdpSocket leaves in it, which
        // matters when port 0 asks for a free one.
        uint16_t port = options_.udpPort;
        error = OpenUdpSocket(options_.udpAddress, port, udp_);
        if (error.empty()) {
            std::printf("udp %s:%u\n", AddressText(options_.udpAddress).c_str(), unsigned(port));
        }
    }
    if (error.empty() && !options_.control.empty()) {
        error = OpenUnixListener(options_.control, control_);
        // Only a listener this call opened is removed on exit.
        controlMade_ = control_ >= 0 && error.empty();
        if (error.empty()) {
            std::printf("control %s\n", options_.control.c_str());
        }
    }
    if (!error.empty()) {
        return error;
    }
    // The signals are blocked and read through the signalfd, so poll sees them as input and Run
    // can leave its loop and still return a status. SIGPIPE is ignored so that writing to a peer
    // that has gone fails with an error instead of ending the process.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    signals_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Everything is open before "ready" is printed, so a caller can use the pty, the socket and
    // the control path once it reads it. The flush matters when stdout is a pipe.
    std::printf("ready\n");
    std::fflush(stdout);
    return {};
}

// request is null for the serial line; for UDP it carries the header, peer and local address the
// reply needs. linkStartFrame tells the module whether the request arrived as a link start.
void Simulator::Answer(SimModule& module, std::span<const uint8_t> payload, const Outgoing* request,
                       bool linkStartFrame) {
    const char* linkName = request == nullptr ? "rs" : "udp";
    context_.transcript.Line(linkName, module.address, "rx", payload);
    Outgoing out;
    // An injected error answers in place of the module: Handle is not called, so the module's
    // state stays as it was, and the reply is built from the request's first byte and the code.
    if (const auto code = context_.faults.InjectedError(payload); code && !payload.empty()) {
        out.payload = ErrorReply(payload[0], *code);
        out.note = "injected";
    } else {
        Module::Result result = module.module.Handle(payload, linkStartFrame);
        out.payload = std::move(result.reply);
        if (result.stateChanged) {
            context_.Save(module);
        }
    }
    // No reply means nothing to send, so the reply fault counters in NextReply advance only for
    // replies that exist.
    if (out.payload.empty()) {
        return;
    }
    const Faults::Decision decision = context_.faults.NextReply();
    if (!decision.send) {
        context_.transcript.Line(linkName, module.address, "drop", out.payload,
                                 decision.dropReason);
        return;
    }
    if (request != nullptr) {
        out.link = Link::Udp;
        out.header = request->header;
        out.peer = request->peer;
        out.local = request->local;
    }
    // Both copies of a duplicate share this due time; the order stamp in ReplyQueue sends the
    // original first.
    out.due = Clock::now() + std::chrono::milliseconds(decision.delayMs);
    out.module = module.address;
    out.corruptCrc = decision.corruptCrc;
    if (decision.corruptCrc) {
        AddNote(out.note, "crc-corrupted");
    }
    if (decision.duplicate) {
        Outgoing copy = out;
        AddNote(copy.note, "duplicate");
        replies_.Add(std::move(out));
        replies_.Add(std::move(copy));
    } else {
        replies_.Add(std::move(out));
    }
}

void Simulator::ReadPty() {
    uint8_t buffer[1024];
    ssize_t n = 0;
    // Reads until read gives no more data and feeds every byte, so several frames in one read each
    // get an answer.
    while ((n = ::read(ptyMaster_, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            std::optional<RsEvent> event = rsReader_.Feed(buffer[i]);
            if (!event) {
                continue;
            }
            SimModule& module = context_.modules.front();
            if (event->kind == RsEvent::Kind::Frame) {
                // RS flag 0 marks a link-start frame.
                Answer(module, event->payload, nullptr, event->flag == 0);
            } else {
                const bool crc = event->kind == RsEvent::Kind::BadCrc;
                context_.transcript.Line("rs", module.address, "bad", event->raw,
                                         crc ? "crc" : "malformed");
            }
        }
    }
}

void Simulator::CheckLine(bool hungUp) {
    // Called every round while the pty exists, but acts only when the line changes state, in
    // either direction.
    const bool open = !hungUp && PtyClientPresent(ptyMaster_);
    if (open == lineOpen_) {
        return;
    }
    lineOpen_ = open;
    // Whatever was on its way belonged to the client that left, and so did a half frame.
    rsReader_ = RsReader();
    if (!serial_.empty()) {
        context_.transcript.Note("serial line closed, reply bytes dropped");
        serial_ = SerialPacer();
    }
    serialBlocked_ = false;
}

// Compares byte for byte with the datagrams kept by Send.
bool Simulator::SentLately(std::span<const uint8_t> datagram) const {
    return std::any_of(recentlySent_.begin(), recentlySent_.end(),
                       [&](const auto& sent) { return std::ranges::equal(sent.second, datagram); });
}

void Simulator::ReadUdp() {
    uint8_t buffer[kMaxDatagram];
    while (const auto received = ReceiveDatagram(udp_, buffer, sizeof buffer)) {
        // min keeps the span inside the buffer even if the reported size is larger.
        const std::span<const uint8_t> datagram(buffer, std::min(received->size, sizeof buffer));
        // Before a header is parsed, a bad datagram is logged under the local address it came to.
        const uint32_t local = ntohl(received->local.s_addr);
        if (SentLately(datagram)) {
            context_.transcript.Line("udp", local, "bad", datagram, "own reply");
            continue;
        }
        // The reply goes back with the request's Id and Kind, addressed the other way round.
        Outgoing request;
        std::vector<uint8_t> payload;
        // A datagram cut to fit the buffer is reported as a length mismatch without being parsed.
        const UdpParse parsed = received->truncated
                                    ? UdpParse::LengthMismatch
                                    : ParseUdpFrame(datagram, request.header, payload);
        if (parsed != UdpParse::Ok) {
            const char* why = parsed == UdpParse::BadCrc     ? "crc"
                              : parsed == UdpParse::TooShort ? "short"
                                                             : "length";
            context_.transcript.Line("udp", local, "bad", datagram, why);
            continue;
        }
        SimModule* module = context_.ModuleFor(request.header.dstAddr);
        if (module == nullptr) {
            context_.transcript.Line("udp", request.header.dstAddr, "bad", datagram, "no module");
            continue;
        }
        std::swap(request.header.dstAddr, request.header.srcAddr);
        request.peer = received->peer;
        // On a socket bound to every address the reply leaves from the request's address.
        request.local = options_.udpAddress == 0 ? received->local : in_addr{};
        // UDP carries no flag, so a link start is recognised by its payload.
        Answer(*module, payload, &request, IsLinkStart(payload));
    }
}

void Simulator::Send(const Outgoing& out) {
    if (out.link == Link::Rs) {
        // A serial reply while no client holds the line is logged as dropped and never queued.
        if (!lineOpen_) {
            context_.transcript.Line("rs", out.module, "drop", out.payload, "line closed");
            return;
        }
        serial_.Queue(BuildRsFrame(out.payload, out.corruptCrc), context_.faults.baud(),
                      Clock::now());
        // tx is logged when the frame is handed to the pacer, before its bytes are written.
        context_.transcript.Line("rs", out.module, "tx", out.payload, out.note);
        return;
    }
    // UDP replies are logged as tx before sending; a failed send adds a drop line with the errno
    // text.
    context_.transcript.Line("udp", out.module, "tx", out.payload, out.note);
    const std::vector<uint8_t> datagram = BuildUdpFrame(out.header, out.payload, out.corruptCrc);
    if (!SendDatagram(udp_, datagram, out.peer, out.local)) {
        context_.transcript.Line("udp", out.module, "drop", out.payload, Errno("send"));
        return;
    }
    const auto now = Clock::now();
    // Entries are trimmed from the front before the new one is added, so at most 64 are kept and
    // none older than two seconds survives a trim.
    while (!recentlySent_.empty() &&
           (recentlySent_.size() >= kRecentlySent || now - recentlySent_.front().first > 2s)) {
        recentlySent_.pop_front();
    }
    recentlySent_.emplace_back(now, datagram);
}

void Simulator::WriteSerial() {
    uint8_t buffer[512];
    size_t n = 0;
    // Writes due bytes in chunks of up to 512. A partial write removes only the bytes written, and
    // the loop tries again with the rest.
    while ((n = serial_.Due(Clock::now(), buffer, sizeof buffer)) > 0) {
        const ssize_t written = ::write(ptyMaster_, buffer, n);
        // A full line is waited for; bytes not yet due are the poll time-out's business.
        serialBlocked_ = written <= 0;
        if (serialBlocked_) {
            return;
        }
        serial_.Taken(size_t(written));
    }
}

// If the earliest due time is 2.3 ms away this gives 3, since ceil never wakes poll early. A time
// already past gives 0, no pending time gives -1 (wait for input only), and the wait is capped at
// one minute.
int Simulator::PollTimeout(Clock::time_point now) const {
    std::optional<Clock::time_point> next = replies_.NextTime();
    if (const auto serial = serial_.NextTime(); serial && (!next || *serial < *next)) {
        next = serial;
    }
    if (!next) {
        return -1;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
    return int(std::clamp<long long>(wait, 0, 60'000));
}

void Simulator::AcceptControl() {
    int fd = -1;
    // Accepts every pending connection; the loop ends when accept4 fails, which includes having no
    // connection waiting.
    while ((fd = ::accept4(control_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
        clients_.push_back({fd, {}});
    }
}

// Returns false when the client must be closed: end of file, a hard read error, an answer not sent
// in full, or more than 4096 bytes without a line end. EAGAIN and EINTR keep it open.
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
        // Each complete line is run and answered in order; a partial line stays in input for the
        // next read.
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
    // context_.quit is read once per round, so a quit takes effect after the round in which it was
    // set.
    while (!context_.quit) {
        // The poll set is rebuilt every round, because clients come and go and the pty is polled
        // only while its line is open.
        std::vector<pollfd> fds;
        const auto add = [&](int fd, short events) {
            fds.push_back({fd, events, 0});
            return fds.size() - 1;
        };
        const size_t signalIndex = add(signals_, POLLIN);
        // The master hangs up while no client has the line; then it is only looked at again
        // after a short while.
        const size_t ptyIndex =
            ptyMaster_ >= 0 && lineOpen_
                ? add(ptyMaster_, short(POLLIN | (serialBlocked_ ? POLLOUT : 0)))
                : SIZE_MAX;
        const size_t udpIndex = udp_ >= 0 ? add(udp_, POLLIN) : SIZE_MAX;
        const size_t controlIndex = control_ >= 0 ? add(control_, POLLIN) : SIZE_MAX;
        const size_t firstClient = fds.size();
        for (const Client& c : clients_) {
            add(c.fd, POLLIN);
        }
        int timeout = PollTimeout(Clock::now());
        // While the line is closed, poll wakes at least every 50 ms so a new client is noticed.
        if (ptyMaster_ >= 0 && !lineOpen_ && (timeout < 0 || timeout > kLineCheckMs)) {
            timeout = kLineCheckMs;
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        // An interrupted poll goes on with the round; all revents are then still zero.
        if (ready < 0 && errno != EINTR) {
            std::perror("vxsim: poll");
            return 2;
        }
        // A signal ends the loop without being read; the exit status is returned as usual.
        if (fds[signalIndex].revents & POLLIN) {
            break;
        }
        if (ptyMaster_ >= 0) {
            const short events = ptyIndex != SIZE_MAX ? fds[ptyIndex].revents : 0;
            // Bytes a client wrote just before it closed the line still count.
            if (lineOpen_ && (events & POLLIN)) {
                ReadPty();
            }
            CheckLine(ptyIndex != SIZE_MAX && (events & POLLHUP));
            // The line has just opened and was not polled this round, so any waiting input is read
            // at once.
            if (lineOpen_ && ptyIndex == SIZE_MAX) {
                ReadPty();
            }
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
            // Clients accepted this round have no entry in fds, so they are kept without a read
            // until the next round.
            const bool alive =
                index >= fds.size() || fds[index].revents == 0 || ReadClient(clients_[i]);
            if (alive) {
                kept.push_back(std::move(clients_[i]));
            } else {
                ::close(clients_[i].fd);
            }
        }
        clients_ = std::move(kept);
        // Replies go out after all input is handled, so a reply with no delay leaves in the same
        // round it was made.
        for (const Outgoing& out : replies_.Due(Clock::now(), context_.faults.reorderMs())) {
            Send(out);
        }
        // Serial bytes are written last, so a frame Send just queued can start leaving at once
        // when no baud is set.
        if (ptyMaster_ >= 0 && lineOpen_) {
            WriteSerial();
        }
    }
    // Returns 1 if a state file or the transcript ever failed, even after a clean stop.
    return context_.saveFailed || context_.transcript.failed() ? 1 : 0;
}

} // namespace vx::sim
