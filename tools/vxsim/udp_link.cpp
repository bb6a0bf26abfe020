/*
 * Builds and checks datagrams that each carry one frame: a 16-byte big-endian header, then the
 * payload. The header holds destination, source, id, kind, payload length, and a CRC over its
 * first 14 bytes seeded with the id. BuildUdpFrame fills in the length and CRC itself.
 * ParseUdpFrame checks size, length and CRC in that order, and copies the payload only when all
 * pass.
 */
#include "tools/vxsim/udp_link.h"

#include "tools/vxsim/crc16.h"

namespace vx::sim {
namespace {

void Put16(uint8_t* p, uint16_t v) {
    // Big-endian: 0x1234 is stored as 0x12 then 0x34.
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, uint16_t(v >> 16));
    Put16(p + 2, uint16_t(v));
}

uint16_t Get16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

uint32_t Get32(const uint8_t* p) {
    return (uint32_t(Get16(p)) << 16) | Get16(p + 2);
}

} // namespace

std::vector<uint8_t> BuildUdpFrame(UdpHeader header, std::span<const uint8_t> payload,
                                   bool corruptCrc) {
    std::vector<uint8_t> out(kUdpHeaderSize);
    Put32(&out[0], header.dstAddr);
    Put32(&out[4], header.srcAddr);
    Put16(&out[8], header.id);
    Put16(&out[10], header.kind);
    Put16(&out[12], uint16_t(payload.size()));
    // The CRC covers bytes 0 to 13, everything before its own field, with the id as starting
    // value. The payload is not covered.
    uint16_t crc = Crc16(out.data(), 14, header.id);
    if (corruptCrc) {
        // Inverting every bit guarantees a mismatch, producing a frame that a receiver must
        // refuse.
        crc = uint16_t(~crc);
    }
    Put16(&out[14], crc);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

UdpParse ParseUdpFrame(std::span<const uint8_t> datagram, UdpHeader& header,
                       std::vector<uint8_t>& payload) {
    if (datagram.size() < kUdpHeaderSize) {
        return UdpParse::TooShort;
    }
    const uint8_t* p = datagram.data();
    header.dstAddr = Get32(p);
    header.srcAddr = Get32(p + 4);
    header.id = Get16(p + 8);
    header.kind = Get16(p + 10);
    header.length = Get16(p + 12);
    header.crc = Get16(p + 14);
    // Length 4 needs exactly 20 bytes; 19 or 21 both give LengthMismatch.
    if (datagram.size() != kUdpHeaderSize + header.length) {
        return UdpParse::LengthMismatch;
    }
    // The header fields are already filled when this or the length check fails. Only the payload
    // is left untouched.
    if (Crc16(p, 14, header.id) != header.crc) {
        return UdpParse::BadCrc;
    }
    payload.assign(datagram.begin() + kUdpHeaderSize, datagram.end());
    return UdpParse::Ok;
}

} // namespace vx::sim
