#include "editor/window/engine_link.h"

#include "common/platform/paths.h"

#include <dlfcn.h>

namespace vx {

bool EngineHandle::Load() {
    Release();
    // Already mapped through the program's own dependency: just take a reference.
    handle_ = dlopen(kLibraryName, RTLD_NOW | RTLD_NOLOAD);
    if (handle_ == nullptr) {
        handle_ = dlopen((ProgramFolder() + kLibraryName).c_str(), RTLD_NOW);
    }
    return handle_ != nullptr;
}

void EngineHandle::Release() {
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

} // namespace vx
