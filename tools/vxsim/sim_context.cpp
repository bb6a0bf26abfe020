/*
 * ModuleFor prefers the module whose address matches exactly and otherwise falls back to the first
 * module with address 0. Save leaves a module without a state file alone, and a failed write sets
 * saveFailed, which stays set and makes Run return 1.
 */
#include "tools/vxsim/sim_context.h"

#include <cstdio>

namespace vx::sim {

SimModule* SimContext::ModuleFor(uint32_t address) {
    SimModule* fallback = nullptr;
    for (SimModule& m : modules) {
        if (m.address == address) {
            return &m;
        }
        if (m.address == 0 && fallback == nullptr) {
            fallback = &m;
        }
    }
    return fallback;
}

bool SimContext::Save(SimModule& module) {
    if (!module.stateFile) {
        return true;
    }
    const std::string error = module.stateFile->Save(module.module.state());
    if (!error.empty()) {
        saveFailed = true;
        std::fprintf(stderr, "vxsim: %s\n", error.c_str());
        transcript.Note("state file not saved: " + error);
        return false;
    }
    return true;
}

} // namespace vx::sim
