/*
 * Fills the watchdog's five entries with the channel's alive bytes and step counters, and checks
 * them once per window tick. Each watched entry counts the ticks since its thread last set its
 * alive byte. Entries whose count passes their limit are returned for a report. Restart then sends
 * every count back to its negative start, which gives threads a grace period.
 */
#include "engine/channel/watchdog.h"

#include "engine/channel/channel_host.h"

namespace vx {

Watchdog::Watchdog(ChannelWatch& watch) {
    // The port thread and the modem loop get 20 s; the three threads below get 5 s. Both modem
    // entries share ModemStep.
    entries_[0] = {&watch.CommAlive, &watch.CommStep,         kStartCount, 2500, 20000,
                   "INF_30",         "wątek Comm zawieszony", false};
    entries_[1] = {&watch.ModemLoopAlive,
                   &watch.ModemStep,
                   kStartCount,
                   2500,
                   20000,
                   "INF_31",
                   "pętla TxRx nieaktywna",
                   false};
    entries_[2] = {&watch.ModemThreadAlive,
                   &watch.ModemStep,
                   kStartCount,
                   2500,
                   5000,
                   "INF_32",
                   "wątek TxRx zawieszony",
                   false};
    entries_[3] = {&watch.XmtAlive, &watch.XmtStep,        kStartCount, 2500, 5000,
                   "INF_33",        "wątek Tx zawieszony", false};
    entries_[4] = {&watch.RcvAlive, &watch.RcvStep,        kStartCount, 2500, 5000,
                   "INF_34",        "wątek Rx zawieszony", false};
}

std::vector<int> Watchdog::Tick() {
    std::vector<int> overdue;
    for (int i = 0; i < kEntries; ++i) {
        Entry& entry = entries_[size_t(i)];
        if (!entry.watched) {
            continue;
        }
        // Reading the byte and writing 0 in one step means a set made between two ticks is never
        // lost, and each tick needs a fresh sign of life.
        if (entry.alive->exchange(0) != 0) {
            entry.count = 0;
        } else if (++entry.count > entry.limitMs / kTickMs) {
            entry.count = 0;
            overdue.push_back(i);
        }
    }
    return overdue;
}

void Watchdog::Restart() {
    for (Entry& entry : entries_) {
        entry.count = kStartCount;
    }
}

} // namespace vx
