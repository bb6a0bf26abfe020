#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Asynchronous HDLC-like framing of the point-to-point link: FCS-16, the escape map of the
// control characters and the receive decoder.
namespace vx::link {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t Flag = 0x7E;
constexpr uint8_t ControlEscape = 0x7D;
constexpr uint16_t FcsInitial = 0xFFFF;
constexpr uint16_t FcsGood = 0xF0B8;
// Frame buffer of the decoder; one byte less is the most a frame may collect (FCS included).
constexpr size_t FrameBufferSize = 1500;
constexpr size_t MaxCollected = FrameBufferSize - 1;
constexpr int FrameTooLong = -601;

constexpr uint16_t ProtocolLcp = 0xC021;
constexpr uint16_t ProtocolPap = 0xC023;
constexpr uint16_t ProtocolIpcp = 0x8021;
constexpr uint16_t ProtocolIp = 0x0021;

// Running FCS-16 over n bytes.
uint16_t Fcs16(uint16_t fcs, const uint8_t* p, size_t n);

// The frame with its FCS appended (ones' complement, low byte first).
Bytes WithFcs(const uint8_t* frame, size_t n);

// Which control characters 0x00..0x1F go escaped; starts with all of them.
class EscapeMap {
public:
    EscapeMap() { SetAccm(0xFFFFFFFF); }
    // Character n is escaped when bit n is set.
    void SetAccm(uint32_t accm);
    bool Escaped(uint8_t b) const { return b == Flag || b == ControlEscape || (b < 32 && fMap[b]); }

private:
    std::array<bool, 32> fMap{};
};

// Wire form of a frame that already carries its FCS: opening flag, escaped bytes, closing flag.
Bytes Escape(const uint8_t* frameWithFcs, size_t n, const EscapeMap& map);

// Receive decoder fed byte by byte. A closing flag also opens the next frame, so frames that
// share one flag between them are all received.
class Decoder {
public:
    enum class State { Hunting, InFrame };
    enum class Event { None, Frame, BadFcs, TooLong };

    Event Feed(uint8_t b);
    State CurrentState() const { return fState; }
    // After Frame or BadFcs: the collected bytes (FCS included), valid until the next Feed.
    const uint8_t* Data() const { return fBuffer.data(); }
    size_t Collected() const { return fCollected; }
    // After Frame: the frame length without its FCS.
    size_t FrameLength() const { return fCollected - 2; }

private:
    void Restart();

    State fState = State::Hunting;
    bool fEscaped = false;
    uint16_t fFcs = FcsInitial;
    size_t fPosition = 0;
    size_t fCollected = 0;
    std::array<uint8_t, FrameBufferSize> fBuffer{};
};

// A received frame split into protocol and information field. The address and control bytes
// FF 03 are optional; the protocol field has one byte (odd) or two (the second odd).
struct FrameView {
    uint16_t protocol = 0;
    const uint8_t* info = nullptr;
    size_t length = 0;
};

// False when the frame is too short, has FF without 03, or its protocol field is malformed.
bool SplitFrame(const uint8_t* frame, size_t n, FrameView& view);

} // namespace vx::link
