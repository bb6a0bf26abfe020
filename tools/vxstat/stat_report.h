#pragma once

#include "engine/shared_state.h"

#include <array>
#include <string>

namespace vx::stat {

// Readable text of the user block and the channel records (null ones are reported absent);
// `eventState` gives the state of a named event, or -1 when it cannot be opened.
struct Snapshot {
    const _F_Log_mapping* log = nullptr;
    std::array<const _F_TxRx_mapping*, TXRX_CHANNELS> channels{};
};

std::string BitNames(uint16_t value, bool request);
std::string DottedIp(uint32_t address);
std::string Report(const Snapshot& snapshot, int (*eventState)(uint32_t id));

} // namespace vx::stat
