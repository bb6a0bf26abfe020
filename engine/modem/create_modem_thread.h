#pragma once

#include "common/platform/worker_thread.h"

#include <memory>

namespace vx {

class ChannelHost;

// The channel's modem thread (TTxRxThrd), created suspended; null when this build has none,
// and the channel then runs without it.
std::unique_ptr<WorkerThread> CreateModemThread(ChannelHost& host);

} // namespace vx
