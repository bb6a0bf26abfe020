#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace vx {

struct ChannelWatch;

// The monitor's watchdog over the alive bytes of the channel's threads: a thread that has
// not set its byte for longer than its limit (counted in 440 ms ticks) is reported.
class Watchdog {
public:
    static constexpr int kEntries = 5;
    static constexpr int kStartCount = -45;
    static constexpr int kTickMs = 440;

    struct Entry {
        std::atomic<uint8_t>* alive = nullptr;
        std::atomic<int32_t>* step = nullptr;
        int count = kStartCount;
        int displayMs = 2500;
        int limitMs = 0;
        const char* key = "";
        const char* text = ""; // default text
        bool watched = false;  // the thread exists
    };

    // Entries: serial port, modem loop, modem thread, transmit, receive.
    explicit Watchdog(ChannelWatch& watch);

    // Watches only the threads that exist (by entry index).
    void SetWatched(int entry, bool watched) { entries_[size_t(entry)].watched = watched; }
    // One tick: the entries that ran over their limit (their counts start again at 0).
    std::vector<int> Tick();
    // After a report: every count back to the start value.
    void Restart();

    const Entry& operator[](int entry) const { return entries_[size_t(entry)]; }

private:
    std::array<Entry, kEntries> entries_;
};

} // namespace vx
