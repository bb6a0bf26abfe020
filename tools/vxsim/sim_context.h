#pragma once

#include "tools/vxsim/faults.h"
#include "tools/vxsim/module.h"
#include "tools/vxsim/state_file.h"
#include "tools/vxsim/transcript.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::sim {

// A module of the simulator: its UDP address (0 = every address no other module claims),
// its request handling and, when given, its state file.
struct SimModule {
    uint32_t address = 0;
    Module module;
    std::optional<StateFile> stateFile;
};

// What the serving loop and the control commands share.
struct SimContext {
    std::vector<SimModule> modules; // the first one also serves the serial line
    Faults faults;
    Transcript transcript;
    bool quit = false;
    bool saveFailed = false;

    // The module for a UDP destination address, or null.
    SimModule* ModuleFor(uint32_t address);
    // Writes the module's state file, if it has one; reports and remembers a failure.
    bool Save(SimModule& module);
};

} // namespace vx::sim
