#pragma once

#include <cstddef>
#include <cstdint>

namespace vx::sim {

// Reflected CRC-16, polynomial 0xA001, bit by bit, no final inversion.
uint16_t Crc16(const uint8_t* data, size_t size, uint16_t start);

} // namespace vx::sim
