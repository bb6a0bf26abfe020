// Feeds arbitrary datagrams to the UDP frame reader and checks that an accepted one is
// rebuilt byte for byte by the builder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/framing/rtu.h"

namespace {

constexpr size_t Destination = 1536;

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> datagram(data, data + size);
    std::vector<uint8_t> payload(Destination);
    _qhdr_UDP header{};
    TOrv_RTU rtu;
    const int n =
        rtu.ReadQuillUDP(payload.data(), datagram.data(), &header, datagram.size(), payload.size());
    Check(n >= -1 && n <= int(Destination));
    if (n < 0) {
        return 0;
    }
    Check(size >= TOrv_RTU::HeaderSize + size_t(n));
    std::vector<uint8_t> rebuilt(TOrv_RTU::HeaderSize + size_t(n));
    Check(rtu.MakeQuillUDP(rebuilt.data(), payload.data(), &header) == rebuilt.size());
    Check(std::memcmp(rebuilt.data(), data, rebuilt.size()) == 0);
    return 0;
}
