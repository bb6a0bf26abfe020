#pragma once

#include "engine/shared_state.h"

#include <array>
#include <string>

namespace vx::stat {

// The mapped blocks; a null one is reported absent.
struct Snapshot {
    const _F_Log_mapping* log = nullptr;
    std::array<const _F_TxRx_mapping*, TXRX_CHANNELS> channels{};
};

// Names of the set bits of a status word (`request` false) or a request word.
std::string BitNames(uint16_t value, bool request);
std::string DottedIp(uint32_t address);
// Readable text of the blocks; `eventState` gives the state of a named event by its id
// (1 signalled, 0 not, -1 absent).
std::string Report(const Snapshot& snapshot, int (*eventState)(uint32_t id));

} // namespace vx::stat
