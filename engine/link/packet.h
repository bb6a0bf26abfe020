#pragma once

#include <cstddef>
#include <cstdint>

// Byte order helpers and the outlet through which a protocol hands its frames to the thread.
namespace vx::link {

inline uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void Put32(uint8_t* p, uint32_t v) {
    Put16(p, uint16_t(v >> 16));
    Put16(p + 2, uint16_t(v));
}

// Control packet codes shared by LCP and IPCP.
enum Code : uint8_t {
    ConfigureRequest = 1,
    ConfigureAck = 2,
    ConfigureNak = 3,
    ConfigureReject = 4,
    TerminateRequest = 5,
    TerminateAck = 6,
};

// A control packet (code, identifier, length, data) whose length field fits the bytes that
// came; `length` is then the packet length from the field.
struct ControlPacket {
    uint8_t code = 0;
    uint8_t id = 0;
    const uint8_t* data = nullptr;
    size_t length = 0;
};

inline bool ReadControl(const uint8_t* info, size_t n, ControlPacket& packet) {
    if (n < 4) {
        return false;
    }
    const size_t length = Get16(info + 2);
    if (length < 4 || length > n) {
        return false;
    }
    packet = {info[0], info[1], info + 4, length};
    return true;
}

// Finds option `type` with `size` bytes (type and length included) among the options of a
// control packet; null when absent or when the options run past the packet.
inline const uint8_t* FindOption(const ControlPacket& packet, uint8_t type, uint8_t size) {
    const uint8_t* p = packet.data;
    size_t left = packet.length - 4;
    while (left >= 2) {
        const uint8_t len = p[1];
        if (len < 2 || len > left) {
            return nullptr;
        }
        if (p[0] == type && len == size) {
            return p;
        }
        p += len;
        left -= len;
    }
    return nullptr;
}

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A frame without FCS, beginning with the protocol field (FF 03 first for LCP).
    virtual void SendFrame(const uint8_t* frame, size_t n) = 0;
};

} // namespace vx::link
