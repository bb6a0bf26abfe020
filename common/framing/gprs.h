#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "common/vx0_export.h"

// Request/response exchange table of one GPRS link. The editor posts requests (WriteO) and
// polls for replies (NextIn / PollReply); the link thread takes requests out (NextOut), feeds
// every received payload back (WriteI) and drives the resend timers (Time or Tick). A
// request's id selects its slot (id mod N), so a reply finds its request without a search.
// All memory is allocated at construction; one lock guards the slots.
class VX0_API TOrv_GPRS {
public:
    enum class State : int16_t { Free = 0, Queued = 1, Sent = 2, Ready = 4, TimedOut = 8 };

    // Milliseconds of a monotonic clock; seeds the id counter and drives Tick().
    using Clock = std::function<int64_t()>;

    // N slots of two B-byte buffers, T ms per attempt, A sends per request. An empty clock
    // means the steady clock.
    TOrv_GPRS(uint16_t N, uint16_t B, int T, int A, Clock clock = {});
    ~TOrv_GPRS();
    TOrv_GPRS(const TOrv_GPRS&) = delete;
    TOrv_GPRS& operator=(const TOrv_GPRS&) = delete;

    // Factor applied to T whenever a timer is (re)loaded; set by the engine's TimeoutMul.
    std::atomic<double> TimeoutMultiplier{1.0};

    uint16_t SlotCount() const { return fN; }
    uint16_t BufferSize() const { return fB; }

    // Every slot becomes Free.
    void Clear();
    // Frees the slot of one reply: kind 1 by id mod N, any other kind by the first slot whose
    // id and kind both match.
    void Clear(uint16_t id, uint16_t kind);

    // Posts a request; returns its id, or 0 when no slot is free or length exceeds B.
    uint16_t WriteO(const uint8_t* payload, uint16_t length, uint32_t tag, uint16_t kind);
    // Takes the next Queued request (payload holds B bytes); `id` receives the wire id.
    bool NextOut(uint8_t* payload, uint16_t* length, uint32_t* tag, uint16_t* id,
                 uint16_t* kind = nullptr);
    // `slotAndId` holds a slot number on entry and the wire id on return.
    bool ReadO(uint8_t* payload, uint16_t* length, uint32_t* tag, uint16_t* slotAndId,
               uint16_t* kind = nullptr);

    // Counts `elapsed` ms off every Sent timer; an expired request is re-queued or times out.
    void Time(int elapsed);
    // Time() with the milliseconds passed on the table's clock since the last Tick (or since
    // construction).
    void Tick();
    // Reloads the timer of every Sent slot.
    void NewTime();

    // Stores a received payload: kind 1 into the slot of its id, any other kind into a fresh
    // Free slot. False when length exceeds B or no slot is free.
    bool WriteI(const uint8_t* payload, uint16_t length, uint32_t tag, uint16_t id, uint16_t kind);
    // Delivers the next Ready reply (payload holds B bytes); the slot stays Ready until cleared.
    bool NextIn(uint8_t* payload, uint16_t* length, uint32_t* tag, uint16_t* id,
                uint16_t* kind = nullptr);
    bool ReadI(uint8_t* payload, uint16_t* length, uint32_t* tag, uint16_t slot, uint16_t* id,
               uint16_t* kind = nullptr);

    uint16_t InProgress() const; // Queued or Sent
    uint16_t Ready() const;
    uint16_t TimeOuts() const;

    // The editor's polling step. Returns the length of a kind-1 reply (payload, tag filled,
    // slot freed), -1 on a time-out anywhere in the table, 0 after one `waitStep` while
    // requests are outstanding, -2 when nothing is outstanding. An unsolicited reply is freed
    // and its bytes go to `diagnostic` as "%02X-" per byte; time-outs write
    // "**** TimeOuts ****" there. For one polling thread at a time (the editor's).
    int PollReply(uint8_t* payload, uint32_t* tag, const std::function<void()>& waitStep,
                  const std::function<void(const char*)>& diagnostic);

    // Slot inspection, for diagnostics and tests.
    State SlotState(uint16_t slot) const;
    int SlotTimer(uint16_t slot) const;
    int SlotAttempts(uint16_t slot) const;

private:
    struct TSlot {
        State state = State::Free;
        int timer = 0;
        int attempts = 0;
        uint16_t id = 0;
        uint16_t kind = 1;
        uint32_t requestTag = 0;
        uint32_t replyTag = 0;
        uint16_t requestLength = 0;
        uint16_t replyLength = 0;
    };

    int TimerLoad() const;
    void ClearSlot(TSlot& slot);
    // Advances the id counter up to N + 1 times; returns the slot of the first Free
    // candidate, or -1.
    int ProbeFree();
    uint8_t* RequestBuffer(uint16_t slot) { return fBuffers.data() + size_t(slot) * 2 * fB; }
    uint8_t* ReplyBuffer(uint16_t slot) { return RequestBuffer(slot) + fB; }
    uint16_t Count(State a, State b) const;

    const uint16_t fN;
    const uint16_t fB;
    const int fT;
    const int fA;
    Clock fClock;
    mutable std::mutex fLock;
    std::vector<TSlot> fSlots;
    std::vector<uint8_t> fBuffers;
    std::vector<char> fPollText;
    uint16_t fCounter = 0;
    uint16_t fInCursor = 0;
    uint16_t fOutCursor = 0;
    int64_t fLastTick = 0;
};
