/*
 * Implements FCS-16, escaping and decoding for the link framing. A sent frame goes through WithFcs
 * and then Escape. Received bytes go through Decoder::Feed one at a time. Each Frame event yields
 * a buffer that SplitFrame divides into protocol and information field. The decoder keeps its
 * state between calls, so one decoder must be fed one byte stream in order.
 */
#include "engine/link/framing.h"

namespace vx::link {

namespace {

constexpr std::array<uint16_t, 256> MakeFcsTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned v = b;
        for (int i = 0; i < 8; ++i) {
            // Reflected CRC-CCITT polynomial, processed bit by bit for each possible low byte of
            // the running value.
            v = (v & 1) != 0 ? (v >> 1) ^ 0x8408 : v >> 1;
        }
        table[b] = uint16_t(v);
    }
    return table;
}

constexpr std::array<uint16_t, 256> FcsTable = MakeFcsTable();

} // namespace

uint16_t Fcs16(uint16_t fcs, const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        fcs = uint16_t((fcs >> 8) ^ FcsTable[(fcs ^ p[i]) & 0xFF]);
    }
    return fcs;
}

Bytes WithFcs(const uint8_t* frame, size_t n) {
    Bytes out(frame, frame + n);
    // Sending the complement means a receiver that runs Fcs16 over the frame and the two FCS bytes
    // ends at FcsGood.
    const uint16_t fcs = uint16_t(~Fcs16(FcsInitial, frame, n));
    out.push_back(uint8_t(fcs & 0xFF));
    out.push_back(uint8_t(fcs >> 8));
    return out;
}

void EscapeMap::SetAccm(uint32_t accm) {
    for (unsigned n = 0; n < 32; ++n) {
        fMap[n] = ((accm >> n) & 1) != 0;
    }
}

Bytes Escape(const uint8_t* frameWithFcs, size_t n, const EscapeMap& map) {
    Bytes out;
    // Worst case: every byte is escaped, plus the two flags.
    out.reserve(2 * n + 2);
    out.push_back(Flag);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = frameWithFcs[i];
        if (map.Escaped(b)) {
            out.push_back(ControlEscape);
            out.push_back(uint8_t(b ^ 0x20));
        } else {
            out.push_back(b);
        }
    }
    out.push_back(Flag);
    return out;
}

void Decoder::Restart() {
    fState = State::InFrame;
    fEscaped = false;
    fFcs = FcsInitial;
    fPosition = 0;
}

Decoder::Event Decoder::Feed(uint8_t b) {
    if (fState == State::Hunting) {
        if (b == Flag) {
            Restart();
        }
        return Event::None;
    }
    if (b == Flag) {
        // Two or fewer bytes, including back-to-back flags, are ignored without an event.
        if (fPosition <= 2) {
            Restart();
            return Event::None;
        }
        // Saved before Restart resets the position; the buffer contents stay until the next byte
        // overwrites them.
        fCollected = fPosition;
        const bool good = fFcs == FcsGood;
        Restart();
        return good ? Event::Frame : Event::BadFcs;
    }
    if (b == ControlEscape) {
        fEscaped = true;
        return Event::None;
    }
    // Once the limit is reached the decoder hunts for the next flag, so the rest of the frame is
    // skipped.
    if (fPosition >= MaxCollected) {
        fState = State::Hunting;
        return Event::TooLong;
    }
    // An escaped byte is unmasked before it enters the FCS and the buffer.
    if (fEscaped) {
        b ^= 0x20;
        fEscaped = false;
    }
    fFcs = Fcs16(fFcs, &b, 1);
    fBuffer[fPosition++] = b;
    return Event::None;
}

bool SplitFrame(const uint8_t* frame, size_t n, FrameView& view) {
    size_t at = 0;
    // Example: FF 03 C0 21 gives at 2 and then protocol 0xC021 with info at 4. A compressed frame
    // starting 21 gives protocol 0x21 with info at 1.
    if (n >= 1 && frame[0] == 0xFF) {
        if (n < 2 || frame[1] != 0x03) {
            return false;
        }
        at = 2;
    }
    if (at >= n) {
        return false;
    }
    if ((frame[at] & 1) != 0) {
        view.protocol = frame[at];
        at += 1;
    } else {
        if (at + 1 >= n || (frame[at + 1] & 1) == 0) {
            return false;
        }
        view.protocol = uint16_t(frame[at] << 8 | frame[at + 1]);
        at += 2;
    }
    view.info = frame + at;
    view.length = n - at;
    return true;
}

} // namespace vx::link
