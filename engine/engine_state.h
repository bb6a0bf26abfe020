#pragma once

#include "common/platform/event.h"
#include "common/platform/shared_block.h"
#include "engine/shared_state.h"
#include "engine/txrx_channel.h"

#include <array>
#include <filesystem>
#include <memory>
#include <sys/types.h>

namespace vx {

// What one process holds of the engine between attach and detach.
struct EngineState {
    pid_t pid = 0; // the attached process; a forked child is not attached
    std::filesystem::path lockFile;
    SharedBlock log;
    std::array<SharedBlock, TXRX_CHANNELS> txrx;
    std::array<std::unique_ptr<NamedEvent>, TXRX_CHANNELS> done;
    std::array<std::unique_ptr<NamedEvent>, TXRX_CHANNELS> modem;
    // Channels started by this process.
    std::array<std::unique_ptr<TxRxChannel>, TXRX_CHANNELS> channels;

    _F_Log_mapping& Log() { return *static_cast<_F_Log_mapping*>(log.Data()); }
    _F_TxRx_mapping& Record(int index) {
        return *static_cast<_F_TxRx_mapping*>(txrx[size_t(index)].Data());
    }
};

// The state of this process, null when the engine is not attached here.
EngineState* Engine();

// Under the engine lock: releases the channels of processes that have ended and the
// channels nobody owns any more, and destroys this process's channels whose record no
// longer names them (`deferred`: from the channel's own timer).
void TidyChannels(EngineState& engine, bool deferred);

// Stops and destroys this process's channel of the index, if any.
void DestroyChannel(EngineState& engine, int index, bool deferred);

} // namespace vx
