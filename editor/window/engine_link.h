#pragma once

#include "engine/shared_state.h"

#include <string>

namespace vx {

using ChannelRecord = _F_TxRx_mapping;
using UserRecord = _F_Log_mapping;

// A handle of the loaded engine library, taken at window creation and released at close.
// The library is already in the process (the program links it); the handle only keeps it.
class EngineHandle {
public:
    EngineHandle() = default;
    ~EngineHandle() { Release(); }
    EngineHandle(const EngineHandle&) = delete;
    EngineHandle& operator=(const EngineHandle&) = delete;

    // Loads the engine by name; false when it cannot be found.
    bool Load();
    void Release();
    bool Loaded() const { return handle_ != nullptr; }

    static constexpr const char* kLibraryName = "libVX_1.so";

private:
    void* handle_ = nullptr;
};

} // namespace vx
