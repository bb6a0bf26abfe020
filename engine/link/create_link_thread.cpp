#include "engine/link/create_link_thread.h"

#include "engine/channel/channel_host.h"

namespace vx {

std::unique_ptr<WorkerThread> CreateLinkThread(ChannelHost& host) {
    static_cast<void>(host);
    return nullptr;
}

} // namespace vx
