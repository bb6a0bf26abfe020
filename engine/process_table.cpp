/*
 * Keeps the user block's list of attached processes reliable by pairing each pid with its start
 * time read from /proc, so that an entry whose process has ended, or whose pid now names another
 * process, can be told apart. AddProcess stores the pair in the first free slot. ProcessAttached
 * and PruneProcesses compare the stored time with a fresh reading. RemoveProcess zeroes entries.
 */
#include "engine/process_table.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vx {

uint32_t ProcessStartTime(pid_t pid) {
    // Signal 0 only probes the pid: just ESRCH counts as gone, so a process that exists but
    // refuses the signal, such as EPERM, is still read.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH)) {
        return 0;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE* file = std::fopen(path, "re");
    if (file == nullptr) {
        return 0;
    }
    char line[1024];
    // At most 1023 bytes are read, leaving room for the terminator written next.
    const size_t length = std::fread(line, 1, sizeof line - 1, file);
    std::fclose(file);
    line[length] = '\0';
    // The name in parentheses may hold spaces; the fields after its closing parenthesis are
    // the state (3rd field) ... the start time (22nd).
    const char* after = std::strrchr(line, ')');
    if (after == nullptr) {
        return 0;
    }
    // Skips the ") " separator to reach the state letter, where Z is a zombie and X a dead task.
    const char* field = after + 2;
    if (*field == 'Z' || *field == 'X') {
        return 0;
    }
    // From the state (field 3), each of the 19 spaces skipped moves one field on, ending at field
    // 22, the start time.
    for (int skip = 0; skip < 19 && field != nullptr; ++skip) {
        field = std::strchr(field, ' ');
        if (field != nullptr) {
            ++field;
        }
    }
    if (field == nullptr) {
        return 0;
    }
    const uint32_t ticks = static_cast<uint32_t>(std::strtoull(field, nullptr, 10));
    // 0 means gone, so a real reading of 0 is reported as 1.
    return ticks == 0 ? 1 : ticks;
}

int PruneProcesses(_F_Log_mapping& log) {
    int alive = 0;
    for (_F_Log_process& entry : log.Processes) {
        if (entry.Pid == 0) {
            continue;
        }
        if (ProcessStartTime(entry.Pid) != entry.StartTime) {
            // A stored time that no longer matches clears the entry, which also drops a reused
            // pid.
            entry = _F_Log_process{};
        } else {
            ++alive;
        }
    }
    return alive;
}

bool ProcessAttached(const _F_Log_mapping& log, pid_t pid) {
    if (pid <= 0) {
        return false;
    }
    for (const _F_Log_process& entry : log.Processes) {
        if (entry.Pid == pid) {
            // Only the first entry holding the pid is compared.
            return ProcessStartTime(pid) == entry.StartTime;
        }
    }
    return false;
}

bool AddProcess(_F_Log_mapping& log, pid_t pid) {
    // Duplicates are not checked; each call takes another free slot.
    for (_F_Log_process& entry : log.Processes) {
        if (entry.Pid == 0) {
            entry.Pid = pid;
            entry.StartTime = ProcessStartTime(pid);
            return true;
        }
    }
    return false;
}

void RemoveProcess(_F_Log_mapping& log, pid_t pid) {
    for (_F_Log_process& entry : log.Processes) {
        // Every entry with the pid is cleared, not just the first.
        if (entry.Pid == pid) {
            entry = _F_Log_process{};
        }
    }
}

} // namespace vx
