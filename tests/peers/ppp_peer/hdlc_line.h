#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Framing side of the test peer: async HDLC with FCS-16, a decoder and a pcap writer.
namespace peer {

using Bytes = std::vector<uint8_t>;

uint16_t Crc16(const uint8_t* p, size_t n);
// Frame with FCS appended, low byte first.
Bytes AddFcs(const Bytes& frame);
// Flag, escaped bytes (0x7E, 0x7D and control characters set in accm), flag.
Bytes Stuff(const Bytes& frameWithFcs, uint32_t accm);

class Unstuffer {
public:
    // Feeds bytes; complete frames (FCS included) go to `frames`.
    void Push(const uint8_t* p, size_t n, std::vector<Bytes>& frames);

private:
    bool fOpen = false;
    bool fEscape = false;
    Bytes fFrame;
};

// pcap file with link type PPP_WITH_DIR: one direction byte before each frame.
class Pcap {
public:
    bool Open(const std::string& path);
    // fromEngine: the frame was sent by the side under test.
    void Write(const Bytes& frameWithFcs, bool fromEngine);
    ~Pcap();

private:
    std::FILE* fFile = nullptr;
};

} // namespace peer
