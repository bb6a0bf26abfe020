// Feeds arbitrary packets to the IPv4 checks (the first four bytes give the local address); a
// delivered datagram must lie inside the packet, and every answer must be a valid IPv4 packet.
#include <cstddef>
#include <cstdint>

#include "engine/link/ip.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

struct CheckedSink : vx::link::FrameSink {
    void SendFrame(const uint8_t* frame, size_t n) override {
        Check(n >= 21 && frame[0] == 0x21);
        Check(vx::link::InternetChecksum(frame + 1, 20) == 0);
        Check(size_t(frame[3] << 8 | frame[4]) == n - 1);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    vx::link::Ip ip(1);
    CheckedSink sink;
    ip.Start(vx::link::Get32(data));
    const vx::link::Ip::Received r = ip.Receive(vx::link::ProtocolIp, data + 4, size - 4, sink);
    if (r.kind == vx::link::Ip::Kind::Datagram) {
        Check(r.payload >= data + 4 && r.payload + r.length <= data + size);
        Check(r.length < vx::link::MaxUdpPayload);
    }
    Check((r.result == 0) == (r.kind != vx::link::Ip::Kind::Rejected));
    return 0;
}
