/*
 * Encodes and decodes the RS and UDP frames of the module protocol and offers byte-order, address
 * and digit conversions. The builders and readers of both frame formats all work through the one
 * accumulator fCrc. CountCRC folds a byte in, SetByte and GetByte fold each logical byte while
 * stuffing or unstuffing it, and CountQuillCRC reseeds it. Every such call overwrites fCrc, so
 * calls on one instance must not overlap, and Crc() returns whatever the last call left there.
 */
#include "common/framing/rtu.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t CrcPolynomial = 0xA001;
constexpr size_t IpTextLimit = 31;

// These are the bytes SetByte escapes. Each goes out as Escape followed by the byte XOR 0x20; for
// example StartMarker 0x7C becomes 0x5E 0x5C, so a raw StartMarker never appears inside a frame.
bool IsStuffed(uint8_t b) {
    return b == 0x2B || b == TOrv_RTU::Escape || b == TOrv_RTU::StartMarker;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

// Shifts the accumulator right once per bit, least significant bit first, and XORs in the
// polynomial whenever the bit shifted out was 1.
void TOrv_RTU::CountCRC(uint8_t b) {
    fCrc ^= b;
    for (int bit = 0; bit < 8; ++bit) {
        if (fCrc & 1) {
            fCrc = static_cast<uint16_t>((fCrc >> 1) ^ CrcPolynomial);
        } else {
            fCrc = static_cast<uint16_t>(fCrc >> 1);
        }
    }
}

uint16_t TOrv_RTU::CountCRC(const uint8_t* p, uint16_t count) {
    return CountQuillCRC(p, count, 0xFFFF);
}

// Seeding with `start` lets the UDP header checksum mix in the frame Id.
uint16_t TOrv_RTU::CountQuillCRC(const uint8_t* p, uint16_t count, uint16_t start) {
    fCrc = start;
    for (uint16_t i = 0; i < count; ++i) {
        CountCRC(p[i]);
    }
    return fCrc;
}

uint16_t TOrv_RTU::SetByte(uint8_t* out, uint16_t value) {
    const auto b = static_cast<uint8_t>(value);
    // The CRC sees the logical byte, so a stuffed byte counts once and not as its two wire bytes.
    CountCRC(b);
    if (IsStuffed(b)) {
        out[0] = Escape;
        out[1] = static_cast<uint8_t>(b ^ 0x20);
        return 2;
    }
    out[0] = b;
    return 1;
}

uint16_t TOrv_RTU::GetByte(const uint8_t* in, uint8_t* out, size_t available) {
    if (available == 0) {
        return 0;
    }
    uint8_t b = in[0];
    uint16_t used = 1;
    if (b == Escape) {
        // An Escape as the last available byte is left unread (returns 0), so a later call with
        // more bytes can decode the pair.
        if (available < 2) {
            return 0;
        }
        b = static_cast<uint8_t>(in[1] ^ 0x20);
        used = 2;
    }
    CountCRC(b);
    if (out != nullptr) {
        *out = b;
    }
    return used;
}

uint16_t TOrv_RTU::MakeQuillRS(uint8_t* out, const uint8_t* payload, uint16_t n) {
    // The byte count is a word: refuse payloads whose worst-case frame could not be counted.
    if (MaxRSFrame(n) > 0xFFFF) {
        return 0;
    }
    // Layout: StartMarker (outside the CRC), FrameType, flag, length high and low, payload, then
    // CRC low and high. The CRC covers FrameType through the end of the payload.
    fCrc = 0xFFFF;
    out[0] = StartMarker;
    size_t pos = 1;
    const bool linkStart = n == sizeof(LinkStart) && std::memcmp(payload, LinkStart, n) == 0;
    pos += SetByte(out + pos, FrameType);
    // The flag is 0 only when the payload is exactly the LinkStart sequence, and 1 otherwise.
    pos += SetByte(out + pos, linkStart ? 0 : 1);
    pos += SetByte(out + pos, static_cast<uint16_t>(n >> 8));
    pos += SetByte(out + pos, static_cast<uint16_t>(n & 0xFF));
    for (uint16_t i = 0; i < n; ++i) {
        pos += SetByte(out + pos, payload[i]);
    }
    // Captured before the CRC bytes go out, because SetByte folds those into fCrc too.
    const uint16_t c = fCrc;
    pos += SetByte(out + pos, static_cast<uint16_t>(c & 0xFF));
    pos += SetByte(out + pos, static_cast<uint16_t>(c >> 8));
    return static_cast<uint16_t>(pos);
}

int TOrv_RTU::ReadQuillRS(uint8_t* out, const uint8_t* frame, uint16_t m, size_t outSize) {
    constexpr int Incomplete = -2;
    // FrameType and the flag are checked and skipped raw, because neither value is ever stuffed.
    if (m < 7 || frame[0] != StartMarker || frame[1] != FrameType) {
        return Incomplete;
    }
    // Every read is bounded by m: escapes that run past the received bytes mean the frame is
    // not complete yet.
    size_t pos = 3;
    uint8_t high = 0;
    uint8_t low = 0;
    // pos 3 skips the marker, type and flag.
    uint16_t used = GetByte(frame + pos, &high, m - pos);
    if (used == 0) {
        return Incomplete;
    }
    pos += used;
    used = GetByte(frame + pos, &low, m - pos);
    if (used == 0) {
        return Incomplete;
    }
    pos += used;
    const size_t n = size_t(high) * 256 + low;
    const size_t payloadStart = pos;
    // An oversized length returns 0, not -2.
    if (n > outSize) {
        return 0;
    }
    // n + 7 is the shortest possible frame: marker, type, flag, two length bytes, n payload bytes
    // and two CRC bytes, all unescaped.
    if (m < n + 7) {
        return Incomplete;
    }

    // This second pass from pos 1 recomputes the CRC over type, flag, both length bytes and the
    // payload (n + 4 logical bytes) without storing them. The payload is copied only once both CRC
    // bytes match.
    fCrc = 0xFFFF;
    pos = 1;
    for (size_t i = 0; i < n + 4; ++i) {
        used = GetByte(frame + pos, nullptr, m - pos);
        if (used == 0) {
            return Incomplete;
        }
        pos += used;
    }
    const uint16_t c = fCrc;
    uint8_t received = 0;
    used = GetByte(frame + pos, &received, m - pos);
    if (used == 0) {
        return Incomplete;
    }
    pos += used;
    if (received != (c & 0xFF)) {
        return 0;
    }
    used = GetByte(frame + pos, &received, m - pos);
    if (used == 0) {
        return Incomplete;
    }
    if (received != (c >> 8)) {
        return 0;
    }

    // Decoding never writes ahead of the read position, so `out` may be `frame` itself.
    pos = payloadStart;
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = 0;
        // No completeness check is needed here, because the CRC pass already walked these bytes
        // within m.
        pos += GetByte(frame + pos, &b, m - pos);
        out[i] = b;
    }
    return static_cast<int>(n);
}

uint16_t TOrv_RTU::MakeQuillUDP(uint8_t* out, const uint8_t* payload, _qhdr_UDP* h) {
    auto* bytes = reinterpret_cast<uint8_t*>(h);
    uint16_t id = 0;
    uint16_t n = 0;
    InvertW(bytes + offsetof(_qhdr_UDP, Id), &id, false);
    InvertW(bytes + offsetof(_qhdr_UDP, Length), &n, false);
    // The result is a word.
    if (n > 0xFFFF - HeaderSize) {
        return 0;
    }
    // The CRC covers header bytes 0 to 13 (everything before Crc), seeded with Id; the payload is
    // not checksummed.
    uint16_t c = CountQuillCRC(bytes, 14, id);
    InvertW(bytes + offsetof(_qhdr_UDP, Crc), &c, true);
    std::memcpy(out, bytes, HeaderSize);
    if (n > 0) {
        std::memcpy(out + HeaderSize, payload, n);
    }
    return static_cast<uint16_t>(HeaderSize + n);
}

int TOrv_RTU::ReadQuillUDP(uint8_t* payload, const uint8_t* datagram, _qhdr_UDP* h, size_t received,
                           size_t payloadSize) {
    if (received < HeaderSize) {
        return -1;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(h);
    std::memcpy(bytes, datagram, HeaderSize);
    uint16_t n = 0;
    InvertW(bytes + offsetof(_qhdr_UDP, Length), &n, false);
    // `received - HeaderSize` cannot wrap here, because received >= 16 was checked above.
    if (n > payloadSize || received - HeaderSize < n) {
        return -1;
    }
    if (n > 0) {
        // The payload is copied before the CRC check, so on a mismatch `payload` already holds the
        // bytes.
        std::memcpy(payload, datagram + HeaderSize, n);
    }
    uint16_t id = 0;
    uint16_t crc = 0;
    InvertW(bytes + offsetof(_qhdr_UDP, Id), &id, false);
    InvertW(bytes + offsetof(_qhdr_UDP, Crc), &crc, false);
    // Recomputed as in MakeQuillUDP: 14 header bytes seeded with Id, compared with the big-endian
    // Crc field.
    return CountQuillCRC(bytes, 14, id) == crc ? n : -1;
}

// Example: word 0x1234 with direction true gives bytes 0x12, 0x34; direction false reads them back
// as 0x1234.
void TOrv_RTU::InvertW(uint8_t* bytes, uint16_t* word, bool direction) {
    if (direction) {
        bytes[0] = static_cast<uint8_t>(*word >> 8);
        bytes[1] = static_cast<uint8_t>(*word);
    } else {
        *word = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    }
}

// Byte 0 holds bits 24-31 and byte 3 holds bits 0-7.
void TOrv_RTU::InvertDW(uint8_t* bytes, uint32_t* value, bool direction) {
    if (direction) {
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<uint8_t>(*value >> (24 - 8 * i));
        }
    } else {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = v << 8 | bytes[i];
        }
        *value = v;
    }
}

bool TOrv_RTU::GetIP(const char* text, uint32_t* ip) {
    if (text == nullptr || ip == nullptr) {
        return false;
    }
    *ip = 0;
    // Longer text is refused rather than cut: a cut could turn junk into an address.
    const size_t length = strnlen(text, IpTextLimit + 1);
    if (length > IpTextLimit) {
        return false;
    }
    // Only digits and dots pass. Empty text gets through this loop but fails at the field checks
    // below.
    for (size_t i = 0; i < length; ++i) {
        if (!IsDigit(text[i]) && text[i] != '.') {
            return false;
        }
    }
    const char* fields[4] = {text, nullptr, nullptr, nullptr};
    for (int f = 1; f < 4; ++f) {
        // Each field starts just after the next dot. With fewer than three dots, the later fields
        // point at the terminating zero and fail below.
        fields[f] = Comma(fields[f - 1], '.', 1);
    }
    for (const char* field : fields) {
        // Rejects empty fields, as left by leading, doubled or trailing dots.
        if (*field == '.' || *field == '\0') {
            return false;
        }
    }
    // A dot after the fourth field means more than four fields.
    if (std::strchr(fields[3], '.') != nullptr) {
        return false;
    }
    uint32_t value = 0;
    for (const char* field : fields) {
        uint32_t part = 0;
        for (const char* p = field; *p != '.' && *p != '\0'; ++p) {
            part = part * 10 + static_cast<uint32_t>(*p - '0');
            // Checked per digit, so a long run of digits fails before `part` can overflow. Leading
            // zeros are accepted, so "007" counts as 7.
            if (part > 255) {
                return false;
            }
        }
        // The first field ends up in the top byte.
        value = value << 8 | part;
    }
    *ip = value;
    return true;
}

void TOrv_RTU::SetIP(char* text, const uint32_t* ip) {
    const uint32_t v = *ip;
    // 16 bytes fit the longest result: 15 characters plus the terminating zero.
    std::snprintf(text, 16, "%u.%u.%u.%u", v >> 24 & 0xFF, v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
}

char TOrv_RTU::Hex(char c) {
    // Example: 0x3C gives 'C'.
    return "0123456789ABCDEF"[static_cast<unsigned char>(c) & 0x0F];
}

// Example: FromHex("1G", 2) is 0x10 and FromHex("A", 3) is 0xA00. With a count above 8, only the
// last eight digits remain in the 32-bit value.
uint32_t TOrv_RTU::FromHex(const char* text, int count) {
    uint32_t value = 0;
    // `ended` stops reading at the first zero byte, so text shorter than count is never read past
    // its end.
    bool ended = text == nullptr;
    for (int i = 0; i < count; ++i) {
        const char c = ended ? '\0' : text[i];
        ended = ended || c == '\0';
        value <<= 4;
        if (IsDigit(c)) {
            value += static_cast<uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            value += static_cast<uint32_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            value += static_cast<uint32_t>(c - 'a' + 10);
        }
    }
    return value;
}

// Example: FromDec("12", 4) is 1200.
uint32_t TOrv_RTU::FromDec(const char* text, int count) {
    uint32_t value = 0;
    bool ended = text == nullptr;
    for (int i = 0; i < count; ++i) {
        const char c = ended ? '\0' : text[i];
        ended = ended || c == '\0';
        value *= 10;
        if (IsDigit(c)) {
            value += static_cast<uint32_t>(c - '0');
        }
    }
    return value;
}

// Example: Comma("a,b,c", ',', 2) points at "c", and a count of 3 or more reaches the terminating
// zero. A count of 0 or less returns text unchanged, and null stays null.
const char* TOrv_RTU::Comma(const char* text, char separator, int count) {
    if (text == nullptr) {
        return text;
    }
    for (int i = 0; i < count && *text != '\0'; ++i) {
        while (*text != '\0' && *text != separator) {
            ++text;
        }
        if (*text == separator) {
            ++text;
        }
    }
    return text;
}

// The same walk for writable text; the cast only restores the caller's own non-const pointer.
char* TOrv_RTU::Comma(char* text, char separator, int count) {
    return const_cast<char*>(Comma(static_cast<const char*>(text), separator, count));
}
