/*
 * Makes the point-to-point link worker thread for a channel host.
 */
#include "engine/link/create_link_thread.h"

#include "engine/channel/channel_host.h"
#include "engine/link/pppthrd.h"

namespace vx {

std::unique_ptr<WorkerThread> CreateLinkThread(ChannelHost& host) {
    return std::make_unique<TPppThrd>(host);
}

} // namespace vx
