// Feeds a series of LCP packets (each prefixed by one length byte) to a negotiation; every
// answer must be a well-formed LCP frame.
#include <cstddef>
#include <cstdint>

#include "engine/link/lcp.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

struct CheckedSink : vx::link::FrameSink {
    void SendFrame(const uint8_t* frame, size_t n) override {
        Check(n >= 8 && frame[0] == 0xFF && frame[1] == 0x03 && frame[2] == 0xC0 &&
              frame[3] == 0x21);
        Check(size_t(frame[6] << 8 | frame[7]) == n - 4);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::link::Lcp lcp;
    CheckedSink sink;
    lcp.Start();
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
        lcp.Poll(sink);
        lcp.Receive(data + at + 1, n, sink);
        lcp.Tick();
        at += 1 + n;
    }
    return 0;
}
