// vxstat: shows the engine's shared state of this user and VX_HOME without attaching it.

#include "common/platform/event.h"
#include "common/platform/paths.h"
#include "common/platform/shared_block.h"
#include "common/platform/shared_name.h"
#include "engine/process_table.h"
#include "tools/vxstat/stat_report.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// State of a named event without changing it: 1 signalled, 0 not, -1 absent.
int EventState(uint32_t id) {
    std::unique_ptr<vx::NamedEvent> event = vx::NamedEvent::Open(vx::EngineEventName(id));
    return event ? (event->IsSet() ? 1 : 0) : -1;
}

// The engine's own test: the pid runs and started when the entry was made.
bool ProcessAlive(int32_t pid, uint32_t startTime) {
    return pid > 0 && vx::ProcessStartTime(pid) == startTime;
}

// Maps the blocks read-only; returns false when no engine is attached (no block, or no
// listed process alive).
bool Show() {
    vx::SharedBlock log;
    std::array<vx::SharedBlock, TXRX_CHANNELS> channels;
    vx::stat::Snapshot snapshot;
    if (log.Acquire(vx::SharedName(LOG_MAPPING_NAME), LOG_SHMEM, vx::SharedBlock::Mode::Open,
                    true) == vx::SharedBlock::Status::Opened) {
        snapshot.log = static_cast<const _F_Log_mapping*>(log.Data());
    }
    for (int n = 0; n < TXRX_CHANNELS; ++n) {
        if (channels[size_t(n)].Acquire(vx::SharedName(vx::TxRxMappingName(n)), TXRX_SHMEM,
                                        vx::SharedBlock::Mode::Open,
                                        true) == vx::SharedBlock::Status::Opened) {
            snapshot.channels[size_t(n)] =
                static_cast<const _F_TxRx_mapping*>(channels[size_t(n)].Data());
        }
    }
    std::printf("VX_HOME    %s\n", vx::VxHome().c_str());
    if (snapshot.log == nullptr) {
        std::printf("No engine is attached: the shared blocks of this VX_HOME do not exist.\n");
        return false;
    }
    std::fputs(vx::stat::Report(snapshot, EventState, ProcessAlive).c_str(), stdout);
    if (vx::stat::AliveProcesses(*snapshot.log, ProcessAlive) == 0) {
        std::printf("No engine is attached: every process listed in the user block has ended.\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool watch = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--watch") == 0) {
            watch = true;
        } else {
            std::fprintf(stderr, "usage: vxstat [--watch]\n"
                                 "Shows the engine's shared blocks of this user and VX_HOME.\n");
            return 2;
        }
    }
    if (!watch) {
        return Show() ? 0 : 1;
    }
    for (;;) {
        std::printf("\033[H\033[2J");
        Show();
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}
