// Feeds a series of PAP packets (each prefixed by one length byte) to an authentication.
#include <cstddef>
#include <cstdint>

#include "engine/link/pap.h"

namespace {

struct NullSink : vx::link::FrameSink {
    void SendFrame(const uint8_t*, size_t) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::link::Pap pap;
    NullSink sink;
    pap.Start("user", "password");
    size_t at = 0;
    while (at < size) {
        const size_t n = data[at] < size - at - 1 ? data[at] : size - at - 1;
        pap.Poll(sink);
        pap.Receive(data + at + 1, n);
        pap.Tick();
        at += 1 + n;
    }
    if (pap.CurrentState() == vx::link::Pap::State::Acked && pap.Result() != 0) {
        __builtin_trap();
    }
    return 0;
}
