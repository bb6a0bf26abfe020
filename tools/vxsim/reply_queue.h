#pragma once

#include "tools/vxsim/udp_link.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::sim {

enum class Link { Rs, Udp };

// One reply on its way out, with everything needed to frame and address it.
struct Outgoing {
    std::chrono::steady_clock::time_point due;
    uint64_t order = 0;
    Link link = Link::Rs;
    uint32_t module = 0;
    std::vector<uint8_t> payload;
    UdpHeader header;   // UDP: the reply's header
    sockaddr_in peer{}; // UDP: where the request came from
    in_addr local{};    // UDP: the address the request came to
    bool corruptCrc = false;
    std::string note;
};

// Replies waiting for their time (a delay fault) and, with reordering on, the one UDP reply
// held back until the next one has gone.
class ReplyQueue {
public:
    using Clock = std::chrono::steady_clock;

    void Add(Outgoing out);
    // The replies to send now, in order. reorderMs > 0 holds each UDP reply until another
    // has gone before it or reorderMs have passed.
    std::vector<Outgoing> Due(Clock::time_point now, unsigned reorderMs);
    std::optional<Clock::time_point> NextTime() const;

private:
    std::vector<Outgoing> schedule_;
    uint64_t order_ = 0;
    std::optional<Outgoing> held_;
    Clock::time_point heldUntil_{};
};

} // namespace vx::sim
