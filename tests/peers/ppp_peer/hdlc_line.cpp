/*
 * Builds and parses the asynchronous HDLC framing used on the test peer's line. Outgoing frames go
 * through AddFcs and then Stuff. Incoming bytes go through Unstuffer, which keeps state across
 * reads, and the caller checks each result with Crc16. Pcap logs frames from both directions with
 * a direction byte.
 */
#include "hdlc_line.h"

#include <chrono>
#include <cstring>

namespace peer {

// Reflected CRC-16 seeded with 0xFFFF and processed least significant bit first. Run over a frame
// plus its own correct FCS, it yields the fixed residual 0xF0B8.
uint16_t Crc16(const uint8_t* p, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
        }
    }
    return crc;
}

Bytes AddFcs(const Bytes& frame) {
    Bytes out = frame;
    // The CRC is complemented and then stored low byte first, so an FCS of 0x1234 is appended as
    // 0x34, 0x12.
    const uint16_t fcs = uint16_t(~Crc16(frame.data(), frame.size()));
    out.push_back(uint8_t(fcs));
    out.push_back(uint8_t(fcs >> 8));
    return out;
}

Bytes Stuff(const Bytes& frameWithFcs, uint32_t accm) {
    Bytes out{0x7E};
    for (uint8_t b : frameWithFcs) {
        // Flag and escape bytes are always escaped; a byte below 0x20 is escaped only when its
        // accm bit is set. For example, 0x7E becomes 0x7D 0x5E, and 0x03 becomes 0x7D 0x23 only if
        // accm bit 3 is 1.
        if (b == 0x7E || b == 0x7D || (b < 0x20 && ((accm >> b) & 1) != 0)) {
            out.push_back(0x7D);
            out.push_back(uint8_t(b ^ 0x20));
        } else {
            out.push_back(b);
        }
    }
    out.push_back(0x7E);
    return out;
}

void Unstuffer::Push(const uint8_t* p, size_t n, std::vector<Bytes>& frames) {
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = p[i];
        if (b == 0x7E) {
            // A flag closes the current frame and opens the next one. Anything under four bytes is
            // dropped, including the empty run between back-to-back flags.
            if (fOpen && fFrame.size() >= 4) {
                frames.push_back(fFrame);
            }
            fOpen = true;
            fEscape = false;
            fFrame.clear();
        } else if (!fOpen) {
            continue;
        } else if (b == 0x7D) {
            fEscape = true;
        } else if (fFrame.size() > 4000) {
            fOpen = false;
        } else {
            fFrame.push_back(fEscape ? uint8_t(b ^ 0x20) : b);
            fEscape = false;
        }
    }
}

bool Pcap::Open(const std::string& path) {
    fFile = std::fopen(path.c_str(), "wb");
    if (fFile == nullptr) {
        return false;
    }
    const uint32_t magic = 0xA1B2C3D4, snap = 65535, link = 204;
    const uint16_t major = 2, minor = 4;
    const int32_t zone = 0;
    const uint32_t sigfigs = 0;
    std::fwrite(&magic, 4, 1, fFile);
    std::fwrite(&major, 2, 1, fFile);
    std::fwrite(&minor, 2, 1, fFile);
    std::fwrite(&zone, 4, 1, fFile);
    std::fwrite(&sigfigs, 4, 1, fFile);
    std::fwrite(&snap, 4, 1, fFile);
    std::fwrite(&link, 4, 1, fFile);
    return true;
}

void Pcap::Write(const Bytes& frameWithFcs, bool fromEngine) {
    if (fFile == nullptr) {
        return;
    }
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    // Both lengths count the direction byte placed ahead of the frame, so a 10-byte frame is
    // recorded as 11.
    const uint32_t header[4] = {uint32_t(us / 1000000), uint32_t(us % 1000000),
                                uint32_t(frameWithFcs.size() + 1),
                                uint32_t(frameWithFcs.size() + 1)};
    std::fwrite(header, sizeof header, 1, fFile);
    const uint8_t direction = fromEngine ? 1 : 0;
    std::fwrite(&direction, 1, 1, fFile);
    std::fwrite(frameWithFcs.data(), 1, frameWithFcs.size(), fFile);
    std::fflush(fFile);
}

Pcap::~Pcap() {
    if (fFile != nullptr) {
        std::fclose(fFile);
    }
}

} // namespace peer
