#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vx::sim {

constexpr size_t kUdpHeaderSize = 16;

struct UdpHeader {
    uint32_t dstAddr = 0;
    uint32_t srcAddr = 0;
    uint16_t id = 0;
    uint16_t kind = 0;
    uint16_t length = 0;
    uint16_t crc = 0;
};

// One datagram: the 16-byte header (big-endian, CRC started from Id) and the raw payload.
// The Length and Crc fields of `header` are filled in here.
std::vector<uint8_t> BuildUdpFrame(UdpHeader header, std::span<const uint8_t> payload,
                                   bool corruptCrc = false);

enum class UdpParse { Ok, TooShort, LengthMismatch, BadCrc };

// A datagram must be exactly one frame: the header and as many bytes as its Length says.
UdpParse ParseUdpFrame(std::span<const uint8_t> datagram, UdpHeader& header,
                       std::vector<uint8_t>& payload);

} // namespace vx::sim
