/*
 * Implements the exchange table. A slot moves from Free to Queued on WriteO, then to Sent on
 * ReadO. On timer expiry Time() sets it back to Queued, or to TimedOut once its attempts are used
 * up. Incoming payloads go through WriteI to Ready and stay there until a Clear. Each slot owns
 * two B-byte buffers in one array, request then reply. Every public method takes fLock. NextOut
 * and NextIn release it before calling ReadO or ReadI, which take it again, because std::mutex is
 * not recursive.
 */
#include "common/framing/gprs.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>

#include "common/platform/notifier.h"

namespace {

// A monotonic clock, so changes to the wall clock cannot produce jumps in Tick().
int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// A zero N is raised to 1, so every later `% fN` has a non-zero divisor.
TOrv_GPRS::TOrv_GPRS(uint16_t N, uint16_t B, int T, int A, Clock clock)
    : fN(N == 0 ? 1 : N), fB(B), fT(T), fA(A),
      fClock(clock ? std::move(clock) : Clock(SteadyMilliseconds)) {
    // All memory is taken here; if an allocation fails, the user is notified and the process
    // exits.
    try {
        fSlots.resize(fN);
        // Each slot gets 2·B bytes: the request buffer followed by the reply buffer.
        fBuffers.resize(size_t(fN) * 2 * fB);
        // Three characters per byte plus a terminator, for PollReply's hex dump of a B-byte
        // payload.
        fPollText.resize(size_t(fB) * 3 + 1);
    } catch (const std::bad_alloc&) {
        vx::Notify("TOrv_GPRS", "Memory allocation failure", vx::NotifyIcon::Error);
        std::exit(-1);
    }
    const int64_t now = fClock();
    fLastTick = now;
    // Seeding from the clock makes the first id vary between runs. 0 is skipped because WriteO
    // returns 0 for failure; for example, N = 8 with random % 8 == 0 starts at 1.
    std::minstd_rand random(static_cast<uint32_t>(now));
    fCounter = static_cast<uint16_t>(random() % fN);
    if (fCounter == 0) {
        fCounter = 1;
    }
    // fCounter is below fN here, so it is a valid starting slot for both round-robin searches.
    fInCursor = fCounter;
    fOutCursor = fCounter;
}

TOrv_GPRS::~TOrv_GPRS() = default;

int TOrv_GPRS::TimerLoad() const {
    // The load is T times the multiplier, clamped to int; for example, T = 3000 and multiplier 2.5
    // give 7500 ms.
    const double load = fT * TimeoutMultiplier.load();
    if (load >= INT_MAX) {
        return INT_MAX;
    }
    if (load <= INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(load);
}

void TOrv_GPRS::ClearSlot(TSlot& slot) {
    slot = TSlot{};
}

int TOrv_GPRS::ProbeFree() {
    // Each probe advances the counter, skipping 0 when it wraps, and tests slot counter mod N.
    // That is N + 1 tries at most, so each slot is seen at least once. For example, with N = 8 and
    // counter 7, the first probe tests slot 0 with counter 8.
    for (int probe = 0; probe <= fN; ++probe) {
        ++fCounter;
        if (fCounter == 0) {
            ++fCounter;
        }
        const uint16_t candidate = fCounter % fN;
        if (fSlots[candidate].state == State::Free) {
            return candidate;
        }
    }
    return -1;
}

void TOrv_GPRS::Clear() {
    std::lock_guard lock(fLock);
    for (TSlot& slot : fSlots) {
        ClearSlot(slot);
    }
}

void TOrv_GPRS::Clear(uint16_t id, uint16_t kind) {
    std::lock_guard lock(fLock);
    if (kind == 1) {
        ClearSlot(fSlots[id % fN]);
        return;
    }
    for (TSlot& slot : fSlots) {
        if (slot.id == id && slot.kind == kind) {
            ClearSlot(slot);
            return;
        }
    }
}

uint16_t TOrv_GPRS::WriteO(const uint8_t* payload, uint16_t length, uint32_t tag, uint16_t kind) {
    std::lock_guard lock(fLock);
    const int found = ProbeFree();
    // The free-slot probe runs before the length check, so a rejected oversize payload still uses
    // up a counter value.
    if (found < 0 || length > fB) {
        return 0;
    }
    const auto index = static_cast<uint16_t>(found);
    TSlot& slot = fSlots[index];
    if (length > 0) {
        std::memcpy(RequestBuffer(index), payload, length);
    }
    slot.requestLength = length;
    slot.state = State::Queued;
    slot.attempts = fA;
    // The id is the counter value that chose the slot, so id % fN equals the slot index.
    slot.id = fCounter;
    slot.kind = kind;
    slot.requestTag = tag;
    // The timer is loaded now but is counted down by Time() only while the slot is Sent.
    slot.timer = TimerLoad();
    return fCounter;
}

bool TOrv_GPRS::NextOut(uint8_t* payload, uint16_t* length, uint32_t* tag, uint16_t* id,
                        uint16_t* kind) {
    uint16_t found = 0;
    {
        std::lock_guard lock(fLock);
        int hit = -1;
        // The search runs from the cursor to the end and then from 0 up to the cursor, so queued
        // requests leave in rotation rather than lowest slot first.
        for (uint16_t i = fOutCursor; i < fN && hit < 0; ++i) {
            if (fSlots[i].state == State::Queued) {
                hit = i;
            }
        }
        for (uint16_t i = 0; i < fOutCursor && i < fN && hit < 0; ++i) {
            if (fSlots[i].state == State::Queued) {
                hit = i;
            }
        }
        if (hit < 0) {
            return false;
        }
        found = static_cast<uint16_t>(hit);
        // The cursor moves just past the slot taken, wrapping to 0 after the last slot.
        fOutCursor = static_cast<uint16_t>(found + 1 == fN ? 0 : found + 1);
    }
    // The lock is released before ReadO, which takes it again. If another thread changes the slot
    // in between, ReadO returns false.
    uint16_t slotAndId = found;
    const bool taken = ReadO(payload, length, tag, &slotAndId, kind);
    if (taken && id != nullptr) {
        *id = slotAndId;
    }
    return taken;
}

bool TOrv_GPRS::ReadO(uint8_t* payload, uint16_t* length, uint32_t* tag, uint16_t* slotAndId,
                      uint16_t* kind) {
    std::lock_guard lock(fLock);
    const auto index = static_cast<uint16_t>(*slotAndId % fN);
    TSlot& slot = fSlots[index];
    if (slot.state != State::Queued) {
        return false;
    }
    if (slot.requestLength > 0) {
        std::memcpy(payload, RequestBuffer(index), slot.requestLength);
    }
    if (length != nullptr) {
        *length = slot.requestLength;
    }
    // Each resend goes out under a new id with the same remainder, so late replies still
    // find the slot.
    *slotAndId = static_cast<uint16_t>((fA - slot.attempts) * fN + slot.id);
    if (kind != nullptr) {
        *kind = slot.kind;
    }
    if (tag != nullptr) {
        *tag = slot.requestTag;
    }
    slot.state = State::Sent;
    return true;
}

void TOrv_GPRS::Time(int elapsed) {
    std::lock_guard lock(fLock);
    for (TSlot& slot : fSlots) {
        if (slot.state != State::Sent) {
            continue;
        }
        // The subtraction is done in 64 bits, so a large or negative elapsed cannot overflow int.
        const int64_t left = int64_t(slot.timer) - elapsed;
        // A timer that reaches exactly 0 stays Sent until a later call takes it below 0.
        if (left >= 0) {
            slot.timer = left > INT_MAX ? INT_MAX : static_cast<int>(left);
            continue;
        }
        // With A = 3, the request is sent at attempts 3, 2 and 1; the third expiry takes it to 0
        // and TimedOut.
        slot.timer = TimerLoad();
        --slot.attempts;
        slot.state = slot.attempts > 0 ? State::Queued : State::TimedOut;
    }
}

void TOrv_GPRS::Tick() {
    const int64_t now = fClock();
    int64_t elapsed = 0;
    {
        std::lock_guard lock(fLock);
        elapsed = now - fLastTick;
        fLastTick = now;
    }
    // Elapsed time is clamped to 0 to INT_MAX before it is handed to Time().
    Time(elapsed > INT_MAX ? INT_MAX : static_cast<int>(elapsed < 0 ? 0 : elapsed));
}

void TOrv_GPRS::NewTime() {
    std::lock_guard lock(fLock);
    for (TSlot& slot : fSlots) {
        if (slot.state == State::Sent) {
            // Only Sent slots are reloaded; Queued slots already got a fresh load when they were
            // written or re-queued.
            slot.timer = TimerLoad();
        }
    }
}

bool TOrv_GPRS::WriteI(const uint8_t* payload, uint16_t length, uint32_t tag, uint16_t id,
                       uint16_t kind) {
    std::lock_guard lock(fLock);
    if (length > fB) {
        return false;
    }
    // A kind-1 reply goes straight to slot id % fN without checking that slot's state, and
    // overwrites its reply buffer.
    int found = id % fN;
    if (kind != 1) {
        // A Free slot found on any of the probes is used, the last one included.
        found = ProbeFree();
        if (found < 0) {
            return false;
        }
    }
    const auto index = static_cast<uint16_t>(found);
    TSlot& slot = fSlots[index];
    if (length > 0) {
        std::memcpy(ReplyBuffer(index), payload, length);
    }
    slot.replyLength = length;
    slot.state = State::Ready;
    // The reply's own id replaces the request's id stored in the slot.
    slot.id = id;
    slot.kind = kind;
    slot.replyTag = tag;
    return true;
}

bool TOrv_GPRS::NextIn(uint8_t* payload, uint16_t* length, uint32_t* tag, uint16_t* id,
                       uint16_t* kind) {
    uint16_t found = 0;
    {
        std::lock_guard lock(fLock);
        int hit = -1;
        for (uint16_t i = fInCursor; i < fN && hit < 0; ++i) {
            if (fSlots[i].state == State::Ready) {
                hit = i;
            }
        }
        for (uint16_t i = 0; i < fInCursor && i < fN && hit < 0; ++i) {
            if (fSlots[i].state == State::Ready) {
                hit = i;
            }
        }
        if (hit < 0) {
            return false;
        }
        found = static_cast<uint16_t>(hit);
        fInCursor = static_cast<uint16_t>(found + 1 == fN ? 0 : found + 1);
        if (id != nullptr) {
            *id = fSlots[found].id;
        }
    }
    // ReadI copies the data but leaves the slot Ready, so the caller must Clear it or NextIn will
    // deliver it again.
    return ReadI(payload, length, tag, found, id, kind);
}

bool TOrv_GPRS::ReadI(uint8_t* payload, uint16_t* length, uint32_t* tag, uint16_t slotNumber,
                      uint16_t* id, uint16_t* kind) {
    std::lock_guard lock(fLock);
    const auto index = static_cast<uint16_t>(slotNumber % fN);
    const TSlot& slot = fSlots[index];
    if (slot.state != State::Ready) {
        return false;
    }
    if (slot.replyLength > 0) {
        std::memcpy(payload, ReplyBuffer(index), slot.replyLength);
    }
    if (length != nullptr) {
        *length = slot.replyLength;
    }
    if (id != nullptr) {
        *id = slot.id;
    }
    if (kind != nullptr) {
        *kind = slot.kind;
    }
    if (tag != nullptr) {
        *tag = slot.replyTag;
    }
    return true;
}

uint16_t TOrv_GPRS::Count(State a, State b) const {
    std::lock_guard lock(fLock);
    uint16_t count = 0;
    for (const TSlot& slot : fSlots) {
        if (slot.state == a || slot.state == b) {
            ++count;
        }
    }
    return count;
}

uint16_t TOrv_GPRS::InProgress() const {
    return Count(State::Queued, State::Sent);
}

uint16_t TOrv_GPRS::Ready() const {
    // Passing the same state twice makes Count test just that one state.
    return Count(State::Ready, State::Ready);
}

uint16_t TOrv_GPRS::TimeOuts() const {
    return Count(State::TimedOut, State::TimedOut);
}

int TOrv_GPRS::PollReply(uint8_t* payload, uint32_t* tag, const std::function<void()>& waitStep,
                         const std::function<void(const char*)>& diagnostic) {
    uint16_t length = 0;
    uint16_t id = 0;
    uint16_t kind = 0;
    uint32_t replyTag = 0;
    if (NextIn(payload, &length, &replyTag, &id, &kind)) {
        // A kind-1 reply is an answer to a request, so Clear(id, 1) frees slot id % N, the slot it
        // was stored in.
        if (kind == 1) {
            Clear(id, 1);
            if (tag != nullptr) {
                *tag = replyTag;
            }
            return length;
        }
        // A frame the module sent on its own: not an answer to anything, only logged.
        Clear(id, kind);
        char* text = fPollText.data();
        for (uint16_t i = 0; i < length; ++i) {
            // Each byte becomes two hex digits and a dash, indexed by its high and low nibble;
            // byte 0x3A gives "3A-".
            text[3 * i] = "0123456789ABCDEF"[payload[i] >> 4];
            text[3 * i + 1] = "0123456789ABCDEF"[payload[i] & 0x0F];
            text[3 * i + 2] = '-';
        }
        // length is at most B and the buffer holds 3B + 1 characters, so the terminator always
        // fits; it goes after the last dash.
        text[3 * size_t(length)] = '\0';
        if (diagnostic) {
            diagnostic(text);
        }
    }
    // TimeOuts() counts the whole table, so this keeps returning -1 until the timed-out slots are
    // cleared.
    if (TimeOuts() != 0) {
        if (diagnostic) {
            diagnostic("**** TimeOuts ****");
        }
        return -1;
    }
    if (InProgress() != 0) {
        if (waitStep) {
            waitStep();
        }
        return 0;
    }
    // No reply was taken, nothing is Queued or Sent, and nothing has timed out.
    return -2;
}

TOrv_GPRS::State TOrv_GPRS::SlotState(uint16_t slot) const {
    std::lock_guard lock(fLock);
    // The slot number is taken mod N, so any value, even a wire id, inspects a valid slot.
    return fSlots[slot % fN].state;
}

int TOrv_GPRS::SlotTimer(uint16_t slot) const {
    std::lock_guard lock(fLock);
    return fSlots[slot % fN].timer;
}

int TOrv_GPRS::SlotAttempts(uint16_t slot) const {
    std::lock_guard lock(fLock);
    return fSlots[slot % fN].attempts;
}
