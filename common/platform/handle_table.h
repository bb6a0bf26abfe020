#pragma once

#include "common/vx0_export.h"

#include <cstdint>
#include <sys/types.h>

namespace vx {

// A 32-bit window handle, unique among all processes of the machine while its window is
// registered: the process id in the upper 22 bits, a per-process slot (0..1022) in the lower
// 10. A handle of another process is simply not found here. 0 is never a handle and the
// slot 1023 is never used, so kNoWindow (all ones) is never one either.
using WindowHandle = uint32_t;

inline constexpr WindowHandle kNoWindow = 0xFFFFFFFFu;
inline constexpr uint32_t kHandleSlotBits = 10;
inline constexpr uint32_t kHandleSlotCount = (1u << kHandleSlotBits) - 1;

inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;

// The process that registered the handle (0 for 0 and kNoWindow).
inline pid_t HandleProcessId(WindowHandle handle) {
    if (handle == 0 || handle == kNoWindow) {
        return 0;
    }
    return static_cast<pid_t>(handle >> kHandleSlotBits);
}

// Queues the message to the window's thread; false (and nothing happens) when no window of
// this process is registered under the handle.
VX0_API bool PostMessage(WindowHandle handle, uint32_t message, uintptr_t wParam, intptr_t lParam);

// A window of this process is registered under the handle.
VX0_API bool IsWindow(WindowHandle handle);

} // namespace vx
