#include "engine/modem/create_modem_thread.h"

#include "engine/channel/channel_host.h"

namespace vx {

std::unique_ptr<WorkerThread> CreateModemThread(ChannelHost& host) {
    static_cast<void>(host);
    return nullptr;
}

} // namespace vx
