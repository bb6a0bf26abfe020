#pragma once

#include "common/vx0_export.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "common/platform/shared_block.h"

namespace vx {

// Time-out value that never expires.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// An event is one 32-bit futex word: 1 = signalled, 0 = not signalled. An auto-reset event
// is consumed by the wait that takes it (compare-and-swap 1 -> 0); a manual-reset event stays
// signalled until Reset. Waiting sleeps in the kernel and costs no CPU.
class VX0_API EventBase {
public:
    virtual ~EventBase() = default;
    EventBase(const EventBase&) = delete;
    EventBase& operator=(const EventBase&) = delete;

    // Signals the event and wakes its waiters.
    void Set();
    void Reset();
    // True when the event was (or became) signalled within `timeoutMs` (kInfinite allowed);
    // an auto-reset event is consumed by a successful wait. Wait(0) tests without waiting.
    bool Wait(uint32_t timeoutMs);
    // Looks at the state without consuming it.
    bool IsSet() const;
    bool ManualReset() const { return manual_; }

protected:
    EventBase() = default;
    void Bind(uint32_t* word, bool shared, bool manual);

private:
    friend int WaitAny(std::span<EventBase* const> events, uint32_t timeoutMs);
    // Takes the signal if it is there (consumes it for an auto-reset event).
    bool TryTake();

    uint32_t* word_ = nullptr;
    bool shared_ = false; // the word lives in memory shared between processes
    bool manual_ = false;
};

// An event in ordinary memory, for threads of one process.
class VX0_API Event : public EventBase {
public:
    explicit Event(bool manualReset = false, bool initialState = false);

private:
    alignas(4) uint32_t state_ = 0;
};

// An event that other processes reach by name: the futex word lives in its own small
// shared block named SharedName("ev." + name).
class VX0_API NamedEvent : public EventBase {
public:
    // Creates the event, or opens it when it exists already (then the reset mode and state
    // are those of the existing event and `existed` is set). Null on failure.
    static std::unique_ptr<NamedEvent> Create(const std::string& name, bool manualReset,
                                              bool initialState, bool* existed = nullptr);
    // Opens an existing event; null when there is none.
    static std::unique_ptr<NamedEvent> Open(const std::string& name);
    // Removes the name; processes that have the event open keep using it.
    static bool Remove(const std::string& name);

    // Removes this event's name (the one it was opened under, whatever VX_HOME says now).
    bool Unlink() { return block_.Unlink(); }

    const std::string& Name() const { return name_; }

private:
    NamedEvent(std::string name, SharedBlock block);

    std::string name_;
    SharedBlock block_;
};

// Waits until one of the events is signalled and takes it; returns its index (the lowest
// when several are signalled) or -1 on time-out. Named and in-process events mix freely;
// at most 128 events.
VX0_API int WaitAny(std::span<EventBase* const> events, uint32_t timeoutMs);
VX0_API int WaitAny(std::initializer_list<std::reference_wrapper<EventBase>> events,
                    uint32_t timeoutMs);

// Makes WaitAny over several events watch them in 2 ms slices, as it does by itself on kernels
// without futex_waitv (tests use it to cover that path).
VX0_API void UseSlicedWaitAny(bool sliced);

} // namespace vx
