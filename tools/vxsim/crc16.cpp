/*
 * Passing a previous result as start continues one CRC across several buffers; each byte is
 * shifted out least significant bit first.
 */
#include "tools/vxsim/crc16.h"

namespace vx::sim {

uint16_t Crc16(const uint8_t* data, size_t size, uint16_t start) {
    uint16_t crc = start;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        }
    }
    return crc;
}

} // namespace vx::sim
