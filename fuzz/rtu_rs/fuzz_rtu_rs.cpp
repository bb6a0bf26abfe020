// Feeds arbitrary received bytes to the RS frame reader, into a separate buffer and in place,
// and checks that a payload it accepts survives another trip through the builder.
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
    const auto m = static_cast<uint16_t>(size > 0xFFFF ? 0xFFFF : size);
    const std::vector<uint8_t> frame(data, data + m);
    std::vector<uint8_t> out(Destination);
    TOrv_RTU rtu;
    const int n = rtu.ReadQuillRS(out.data(), frame.data(), m, out.size());
    Check(n >= -2 && n != -1 && n <= int(Destination));

    std::vector<uint8_t> inPlace(frame);
    const int again = rtu.ReadQuillRS(inPlace.data(), inPlace.data(), m, inPlace.size());
    if (again > 0 && n > 0) {
        Check(again == n && std::memcmp(inPlace.data(), out.data(), size_t(n)) == 0);
    }

    if (n > 0) {
        std::vector<uint8_t> rebuilt(TOrv_RTU::MaxRSFrame(size_t(n)));
        const uint16_t length = rtu.MakeQuillRS(rebuilt.data(), out.data(), uint16_t(n));
        rebuilt.resize(length);
        std::vector<uint8_t> back(static_cast<size_t>(n));
        Check(rtu.ReadQuillRS(back.data(), rebuilt.data(), length, back.size()) == n);
        Check(std::memcmp(back.data(), out.data(), size_t(n)) == 0);
    }
    return 0;
}
