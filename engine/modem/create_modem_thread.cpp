/*
 * Creates the channel's TTxRxThrd modem thread, owned by the caller.
 */
#include "engine/modem/create_modem_thread.h"

#include "engine/channel/channel_host.h"
#include "engine/modem/txrxthrd.h"

namespace vx {

std::unique_ptr<WorkerThread> CreateModemThread(ChannelHost& host) {
    return std::make_unique<TTxRxThrd>(host);
}

} // namespace vx
