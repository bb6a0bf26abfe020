#pragma once

#include "engine/shared_state.h"

#include <sys/types.h>

namespace vx {

// The attached processes listed in the user block. Callers hold the engine lock.

// Start time of a running process, 0 when it is gone or a zombie.
uint32_t ProcessStartTime(pid_t pid);

// Drops the entries of processes that have ended (or whose pid now names another process);
// returns the number left.
int PruneProcesses(_F_Log_mapping& log);

// The process is listed and still the same running process.
bool ProcessAttached(const _F_Log_mapping& log, pid_t pid);

// Lists the process; false when the list is full.
bool AddProcess(_F_Log_mapping& log, pid_t pid);

void RemoveProcess(_F_Log_mapping& log, pid_t pid);

} // namespace vx
