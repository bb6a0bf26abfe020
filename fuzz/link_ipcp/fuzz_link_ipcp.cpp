// Feeds a series of IPCP packets (each prefixed by one length byte) to the address
// negotiation; every answer must be a well-formed IPCP frame.
#include <cstddef>
#include <cstdint>

#include "engine/link/ipcp.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

struct CheckedSink : vx::link::FrameSink {
    void SendFrame(const uint8_t* frame, size_t n) override {
        Check(n >= 6 && frame[0] == 0x80 && frame[1] == 0x21);
        Check(size_t(frame[4] << 8 | frame[5]) == n - 2);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::link::Ipcp ipcp;
    CheckedSink sink;
    ipcp.Start();
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
        ipcp.Poll(sink);
        ipcp.Receive(data + at + 1, n, sink);
        ipcp.Tick();
        at += 1 + n;
    }
    return 0;
}
