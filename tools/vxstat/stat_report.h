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
// Whether a listed process is still the one that attached: its pid runs and has the start
// time recorded at attach (a reused pid names another process).
using ProcessCheck = bool (*)(int32_t pid, uint32_t startTime);

// Listed processes that are still alive.
int AliveProcesses(const _F_Log_mapping& log, ProcessCheck alive);

// Readable text of the blocks; `eventState` gives the state of a named event by its id
// (1 signalled, 0 not, -1 absent), `alive` tells a living attached process from a dead one.
std::string Report(const Snapshot& snapshot, int (*eventState)(uint32_t id), ProcessCheck alive);

} // namespace vx::stat
