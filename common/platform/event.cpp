/*
 * Implements events as single 32-bit words that are waited on with the Linux futex system call.
 * EventBase::Bind points an event at its word, Set stores 1 and wakes sleepers, and every wait
 * goes through WaitAny, which tries TryTake on each event in turn and sleeps between rounds. Event
 * keeps its word inside the object for threads of one process, while NamedEvent puts it in a
 * 64-byte shared block. In that block the creator writes the mode and state first and the ready
 * flag last, and openers wait for that flag before binding. WaitAny watches several events with
 * futex_waitv, or with short sleeps on the first event when the kernel lacks it, remembered
 * process-wide in gWaitvMissing.
 */
#include "common/platform/event.h"

#include "common/platform/shared_name.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#ifndef SYS_futex_waitv
// Lets the code build against headers that lack futex_waitv; a kernel without the call returns
// ENOSYS, which WaitAny handles at run time.
#define SYS_futex_waitv 449
#endif

namespace vx {

namespace {

// WaitAny rejects longer lists with -1 and sizes its stack arrays by this.
constexpr size_t kMaxWaiters = 128; // FUTEX_WAITV_MAX

// Layout of a named event's block.
struct NamedEventWord {
    // The futex word itself, bound as the event's state.
    uint32_t state;
    // Read once when a NamedEvent is constructed, so every process that opens the event follows
    // the creator's reset mode, not its own arguments.
    uint32_t manual;
    uint32_t ready; // 1 once the creator has written the fields above
};
// Create and Open must request the same size; the 12-byte layout fits inside it.
constexpr size_t kNamedEventBlockSize = 64;

// Gives atomic access to a plain word, whether it lives in an object or in shared memory; the word
// must be 4-byte aligned, hence alignas on Event::state_.
std::atomic_ref<uint32_t> Word(uint32_t* word) {
    return std::atomic_ref<uint32_t>(*word);
}

// Adds the timeout to the current monotonic time and carries nanoseconds into seconds: at 5 s
// 900000000 ns plus 1500 ms, nanos is 1400000000, which gives 7 s 400000000 ns.
timespec Deadline(uint32_t timeoutMs) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long nanos = now.tv_nsec + static_cast<long long>(timeoutMs % 1000) * 1000000LL;
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(timeoutMs / 1000) + nanos / 1000000000LL;
    deadline.tv_nsec = static_cast<long>(nanos % 1000000000LL);
    return deadline;
}

// A time exactly equal to the deadline already counts as passed.
bool Passed(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > deadline.tv_sec ||
           (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Words in shared memory must be waited on and woken without the private flag, or waiters and
// wakers in different processes would not meet.
int PrivateFlag(bool shared) {
    return shared ? 0 : FUTEX_PRIVATE_FLAG;
}

// Sleeps while *word is 0, until woken or the absolute monotonic deadline (null: none).
void FutexWait(uint32_t* word, bool shared, const timespec* deadline) {
    // The kernel sleeps only while the word still holds 0, so a Set between TryTake and this call
    // returns at once. The result is ignored because the caller's loop checks the state and the
    // deadline again after any return, spurious or EINTR included.
    syscall(SYS_futex, word, FUTEX_WAIT_BITSET | PrivateFlag(shared), 0u, deadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

// Wakes every sleeper; on an auto-reset event each retries TryTake, one wins the compare-and-swap
// and the rest sleep again.
void FutexWakeAll(uint32_t* word, bool shared) {
    syscall(SYS_futex, word, FUTEX_WAKE | PrivateFlag(shared), INT_MAX, nullptr, nullptr, 0);
}

// Kernels before 5.16 have no futex_waitv; then several events are watched in short slices.
std::atomic<bool> gWaitvMissing{false};
// The longest delay before a signal on any event but the first is noticed in sliced mode.
constexpr uint32_t kSliceMs = 2;

} // namespace

// Must run before any other member is used; the word is not owned and must outlive the event.
void EventBase::Bind(uint32_t* word, bool shared, bool manual) {
    word_ = word;
    shared_ = shared;
    manual_ = manual;
}

void EventBase::Set() {
    // Only the 0-to-1 change makes the wake call; a Set on an event that is already signalled
    // costs no system call.
    if (Word(word_).exchange(1, std::memory_order_acq_rel) == 0) {
        FutexWakeAll(word_, shared_);
    }
}

void EventBase::Reset() {
    // Wakes nobody: waiters sleep only while the word is 0, so this just makes later TryTake calls
    // fail.
    Word(word_).store(0, std::memory_order_release);
}

bool EventBase::IsSet() const {
    return Word(word_).load(std::memory_order_acquire) != 0;
}

// A manual-reset event is only read, so every waiter sees it; an auto-reset event is taken by
// compare-and-swap from 1 to 0, so of several racing waiters exactly one succeeds.
bool EventBase::TryTake() {
    if (manual_) {
        return IsSet();
    }
    uint32_t expected = 1;
    return Word(word_).compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

bool EventBase::Wait(uint32_t timeoutMs) {
    // Index 0 means the event was taken; -1 means the time ran out.
    EventBase* self = this;
    return WaitAny(std::span<EventBase* const>(&self, 1), timeoutMs) == 0;
}

Event::Event(bool manualReset, bool initialState) : state_(initialState ? 1 : 0) {
    Bind(&state_, false, manualReset);
}

NamedEvent::NamedEvent(std::string name, SharedBlock block)
    : name_(std::move(name)), block_(std::move(block)) {
    auto* fields = static_cast<NamedEventWord*>(block_.Data());
    Bind(&fields->state, true, fields->manual != 0);
}

std::unique_ptr<NamedEvent> NamedEvent::Create(const std::string& name, bool manualReset,
                                               bool initialState, bool* existed) {
    SharedBlock block;
    SharedBlock::Status status = block.Acquire(SharedName("ev." + name), kNamedEventBlockSize,
                                               SharedBlock::Mode::OpenOrCreate);
    // Any other status is a failure and yields null.
    if (status != SharedBlock::Status::Created && status != SharedBlock::Status::Opened) {
        return nullptr;
    }
    auto* fields = static_cast<NamedEventWord*>(block.Data());
    bool opened = status == SharedBlock::Status::Opened;
    if (opened) {
        // The creator fills the fields right after sizing the block; one that died before
        // that leaves a block nobody else will fill, so it is taken over.
        for (int i = 0; i < 100 && Word(&fields->ready).load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // After about one second (100 polls of 10 ms) without the ready flag, this process fills
        // the block and reports that the event did not exist.
        opened = Word(&fields->ready).load() != 0;
    }
    if (!opened) {
        fields->manual = manualReset ? 1 : 0;
        Word(&fields->state).store(initialState ? 1 : 0);
        // Stored last so that openers polling ready find manual and state already written.
        Word(&fields->ready).store(1);
    }
    if (existed != nullptr) {
        *existed = opened;
    }
    return std::unique_ptr<NamedEvent>(new NamedEvent(name, std::move(block)));
}

// Unlike Create, a block that stays unready for about a second makes Open fail rather than take it
// over.
std::unique_ptr<NamedEvent> NamedEvent::Open(const std::string& name) {
    SharedBlock block;
    if (block.Acquire(SharedName("ev." + name), kNamedEventBlockSize, SharedBlock::Mode::Open) !=
        SharedBlock::Status::Opened) {
        return nullptr;
    }
    auto* fields = static_cast<NamedEventWord*>(block.Data());
    for (int i = 0; i < 100 && Word(&fields->ready).load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Word(&fields->ready).load() == 0) {
        return nullptr;
    }
    return std::unique_ptr<NamedEvent>(new NamedEvent(name, std::move(block)));
}

bool NamedEvent::Remove(const std::string& name) {
    return SharedBlock::Unlink(SharedName("ev." + name));
}

// Also returns -1 for an empty or oversized list, the same as on time-out. Each round tries the
// events in index order before checking the deadline, so a time-out of 0 still takes a signalled
// event and the lowest index wins.
int WaitAny(std::span<EventBase* const> events, uint32_t timeoutMs) {
    if (events.empty() || events.size() > kMaxWaiters) {
        return -1;
    }
    const bool infinite = timeoutMs == kInfinite;
    // For an infinite wait the deadline is computed but never used.
    const timespec deadline = Deadline(infinite ? 0 : timeoutMs);
    std::array<futex_waitv, kMaxWaiters> waiters;
    bool waitersReady = false;
    // Read once per call; UseSlicedWaitAny affects only later calls.
    bool sliced = gWaitvMissing.load(std::memory_order_relaxed);
    for (;;) {
        for (size_t i = 0; i < events.size(); ++i) {
            if (events[i]->TryTake()) {
                return static_cast<int>(i);
            }
        }
        if (!infinite && Passed(deadline)) {
            return -1;
        }
        // One event needs only a plain futex wait, whatever the sliced mode says.
        if (events.size() == 1) {
            FutexWait(events[0]->word_, events[0]->shared_, infinite ? nullptr : &deadline);
            continue;
        }
        if (!sliced) {
            if (!waitersReady) {
                waitersReady = true;
                for (size_t i = 0; i < events.size(); ++i) {
                    // With value 0 the kernel sleeps only while every word still holds 0, so a Set
                    // after the TryTake pass returns at once with EAGAIN.
                    waiters[i].val = 0;
                    waiters[i].uaddr = reinterpret_cast<uintptr_t>(events[i]->word_);
                    waiters[i].flags = FUTEX_32 | PrivateFlag(events[i]->shared_);
                    waiters[i].__reserved = 0;
                }
            }
            long result =
                syscall(SYS_futex_waitv, waiters.data(), static_cast<unsigned>(events.size()), 0u,
                        infinite ? nullptr : &deadline, CLOCK_MONOTONIC);
            if (result < 0 && errno != EAGAIN && errno != ETIMEDOUT && errno != EINTR) {
                // Never spin on a call that keeps failing: watch in slices instead.
                sliced = true;
                // Only ENOSYS switches the whole process to slices; other errors switch just this
                // call.
                if (errno == ENOSYS) {
                    gWaitvMissing.store(true, std::memory_order_relaxed);
                }
            }
            continue;
        }
        // Fallback without futex_waitv: sleep on the first event for a short slice, then
        // look at all of them again.
        timespec slice = Deadline(kSliceMs);
        // Cuts the slice at the caller's deadline: with 1 ms left, the 2 ms slice ends at the
        // deadline instead.
        if (!infinite && (slice.tv_sec > deadline.tv_sec ||
                          (slice.tv_sec == deadline.tv_sec && slice.tv_nsec > deadline.tv_nsec))) {
            slice = deadline;
        }
        // A Set on the first event ends the sleep early; a Set on any other event is seen when the
        // slice ends.
        FutexWait(events[0]->word_, events[0]->shared_, &slice);
    }
}

void UseSlicedWaitAny(bool sliced) {
    gWaitvMissing.store(sliced, std::memory_order_relaxed);
}

// Copies the references into a stack array; an empty list gives a count of 0, which the span
// overload answers with -1.
int WaitAny(std::initializer_list<std::reference_wrapper<EventBase>> events, uint32_t timeoutMs) {
    if (events.size() > kMaxWaiters) {
        return -1;
    }
    std::array<EventBase*, kMaxWaiters> pointers{};
    size_t count = 0;
    for (EventBase& event : events) {
        pointers[count++] = &event;
    }
    return WaitAny(std::span<EventBase* const>(pointers.data(), count), timeoutMs);
}

} // namespace vx
