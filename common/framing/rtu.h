#pragma once

#include <cstddef>
#include <cstdint>

#include "common/vx0_export.h"

// Header of a UDP frame. The fields hold the wire bytes as they are (big-endian), so they are
// read and written through TOrv_RTU::InvertW / InvertDW, never directly.
struct _qhdr_UDP {
    uint32_t DstAddr;
    uint32_t SrcAddr;
    uint16_t Id;
    uint16_t Kind;
    uint16_t Length;
    uint16_t Crc;
};

static_assert(sizeof(_qhdr_UDP) == 16);
static_assert(offsetof(_qhdr_UDP, DstAddr) == 0);
static_assert(offsetof(_qhdr_UDP, SrcAddr) == 4);
static_assert(offsetof(_qhdr_UDP, Id) == 8);
static_assert(offsetof(_qhdr_UDP, Kind) == 10);
static_assert(offsetof(_qhdr_UDP, Length) == 12);
static_assert(offsetof(_qhdr_UDP, Crc) == 14);

// Frame codec of the module protocol: the RS frame (stuffed, CRC-16 over the logical bytes)
// and the UDP frame (16-byte header with its own CRC, raw payload), plus small conversions.
// Holds only the CRC accumulator; every user owns its own instance.
class VX0_API TOrv_RTU {
public:
    static constexpr uint8_t StartMarker = 0x7C;
    static constexpr uint8_t FrameType = 0x27;
    static constexpr uint8_t Escape = 0x5E;
    static constexpr uint16_t HeaderSize = 16;
    static constexpr uint8_t LinkStart[9] = {0x42, 0x63, 0x83, 0x62, 0x63, 0x81, 0x50, 0xCF, 0x63};

    // Largest RS frame for a payload of n bytes (every stuffable byte escaped).
    static constexpr size_t MaxRSFrame(size_t n) { return 2 * n + 11; }

    TOrv_RTU() = default;

    uint16_t Crc() const { return fCrc; }
    void SetCrc(uint16_t value) { fCrc = value; }

    // Folds one byte into the accumulator.
    void CountCRC(uint8_t b);
    // CRC of count bytes started from 0xFFFF; the accumulator is left holding it.
    uint16_t CountCRC(const uint8_t* p, uint16_t count);
    // CRC of count bytes started from `start`; the accumulator is left holding it.
    uint16_t CountQuillCRC(const uint8_t* p, uint16_t count, uint16_t start);

    // Writes the low byte of `value`, stuffed (1 or 2 bytes); folds it into the CRC first.
    uint16_t SetByte(uint8_t* out, uint16_t value);
    // Decodes one stuffed byte from at most `available` input bytes; folds it into the CRC and
    // stores it when `out` is not null. Returns the input bytes consumed (1 or 2), or 0 when
    // the input ends inside the byte (nothing decoded, accumulator unchanged).
    uint16_t GetByte(const uint8_t* in, uint8_t* out, size_t available = 2);

    // Builds an RS frame; `out` must hold MaxRSFrame(n) bytes. Returns the bytes written.
    uint16_t MakeQuillRS(uint8_t* out, const uint8_t* payload, uint16_t n);
    // Reads an RS frame of m received bytes into `out` (which may be `frame` itself).
    // Returns n (payload length), 0 (checksum mismatch, or a length above `outSize`), or -2
    // (not a frame, or not complete yet: also when the escapes run past the m bytes).
    int ReadQuillRS(uint8_t* out, const uint8_t* frame, uint16_t m, size_t outSize);

    // Stores the header CRC into `h` and writes header and payload; `out` must hold
    // 16 + Length bytes. Returns 16 + Length.
    uint16_t MakeQuillUDP(uint8_t* out, const uint8_t* payload, _qhdr_UDP* h);
    // Reads a datagram of `received` bytes: header into `h`, payload into `payload` (which
    // holds `payloadSize` bytes). Returns n, or -1 on a header checksum mismatch, on a
    // datagram shorter than 16 + Length, or on a Length above `payloadSize` (then no payload
    // byte is written; the header is filled whenever 16 bytes came).
    int ReadQuillUDP(uint8_t* payload, const uint8_t* datagram, _qhdr_UDP* h, size_t received,
                     size_t payloadSize);

    // direction true: word -> two bytes, high byte first; false: two bytes -> word.
    void InvertW(uint8_t* bytes, uint16_t* word, bool direction);
    // The same for four bytes.
    void InvertDW(uint8_t* bytes, uint32_t* value, bool direction);

    // Dotted IPv4 text -> a*2^24 + b*2^16 + c*2^8 + d; false (and 0) for malformed text.
    bool GetIP(const char* text, uint32_t* ip);
    // Writes the address as "%d.%d.%d.%d"; `text` holds at least 16 characters.
    void SetIP(char* text, const uint32_t* ip);

    // Upper-case hexadecimal digit of the low four bits.
    char Hex(char c);
    // Value of the first `count` characters as hexadecimal / decimal digits; any other
    // character adds nothing but still shifts. Past the end of the text the remaining
    // count shifts in zeros.
    uint32_t FromHex(const char* text, int count);
    uint32_t FromDec(const char* text, int count);
    // Position just after the count-th separator, or the end of the text.
    const char* Comma(const char* text, char separator, int count);
    char* Comma(char* text, char separator, int count);

private:
    uint16_t fCrc = 0xFFFF;
};
