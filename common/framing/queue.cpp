/*
 * Keeps a fixed ring of R byte slots of S bytes each, with a matching array of record headers, all
 * guarded by one mutex shared by Write, Read, Count and Clear. Write fills the slot at the write
 * index and advances that index, and Read empties the slot at the read index. One slot always
 * stays unused, so equal indices mean the queue is empty. WriteDiv cuts a byte stream into several
 * Write calls. A full queue is reported through Error under a second lock with its own text
 * buffer.
 */
#include "common/framing/queue.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/platform/notifier.h"
#include "common/platform/utf8.h"
#include "common/services/log.h"

namespace {

constexpr size_t NameLimit = 31;
constexpr uint8_t CarriageReturn = 0x0D;
// A carriage return ends a WriteDiv record only when found past this offset in the record.
constexpr uint16_t MinLineBreakOffset = 16;

} // namespace

// One record of S bytes must hold at least one data byte and its zero byte.
TOrv_Queue::TOrv_Queue(const char* name, uint16_t R, uint16_t S, vx::WindowHandle notifyWindow,
                       uint16_t notifyMessage)
    : fName(vx::Utf8Cut(name != nullptr ? name : "", NameLimit)), fR(R == 0 ? 1 : R),
      fS(S < 2 ? 2 : S), fNotifyWindow(notifyWindow), fNotifyMessage(notifyMessage) {
    // Failing allocation shows a notification and ends the process, so a constructed queue always
    // has every slot in place.
    try {
        fRecords.resize(fR);
        fBuffers.resize(size_t(fR) * fS);
        // One slot's worth of text: up to S - 1 shown bytes plus the zero byte.
        fReportText.resize(fS);
    } catch (const std::bad_alloc&) {
        char caption[64];
        std::snprintf(caption, sizeof caption, "TOrv_Queue(%s)", fName.c_str());
        vx::Notify(caption, "Błąd allokacji pamięci", vx::NotifyIcon::Error);
        std::exit(-1);
    }
}

// A snapshot taken under the lock; it can change as soon as the lock is released.
uint16_t TOrv_Queue::Count() const {
    std::lock_guard lock(fLock);
    return fCount;
}

// Drops every stored record without touching DataEvent, so a reader woken earlier just finds the
// queue empty.
void TOrv_Queue::Clear() {
    std::lock_guard lock(fLock);
    fReadIndex = 0;
    fWriteIndex = 0;
    fCount = 0;
}

uint16_t TOrv_Queue::Write(const void* data, uint16_t length, uint8_t tag, uintptr_t pointer,
                           uint32_t value, uint16_t word) {
    bool full = false;
    uint16_t stored = 0;
    {
        std::lock_guard lock(fLock);
        // Wraps to 0 after the last slot. If the advanced index would meet the reader, the queue
        // already holds R - 1 records and counts as full.
        const auto next = static_cast<uint16_t>(fWriteIndex + 1 == fR ? 0 : fWriteIndex + 1);
        full = next == fReadIndex;
        // Fullness is tested before length, so even an empty write to a full queue is reported.
        if (!full && length != 0) {
            // Example: with S = 64, a 100-byte write stores 63 bytes, and the zero byte fills the
            // slot's last byte.
            stored = std::min<uint16_t>(length, static_cast<uint16_t>(fS - 1));
            uint8_t* buffer = Buffer(fWriteIndex);
            std::memcpy(buffer, data, stored);
            buffer[stored] = 0;
            fRecords[fWriteIndex] = TRecord{stored, tag, pointer, value, word};
            fWriteIndex = next;
            if (fNotifyWindow != 0 && fNotifyWindow != vx::kNoWindow && fNotifyMessage != 0) {
                // The stored length travels as the message's first parameter.
                vx::PostMessage(fNotifyWindow, fNotifyMessage, stored, 0);
            }
            ++fCount;
        }
    }
    // Reporting and signalling happen after fLock is released, so logging does not hold up readers
    // or other writers.
    if (full) {
        ReportOverflow(static_cast<const uint8_t*>(data), length);
        return 0;
    }
    if (stored == 0) {
        return 0;
    }
    DataEvent.Set();
    return stored;
}

void TOrv_Queue::ReportOverflow(const uint8_t* data, uint16_t length) {
    // fReportText is one shared buffer, so concurrent overflow reports take turns under their own
    // lock.
    std::lock_guard lock(fReportLock);
    const uint16_t shown = std::min<uint16_t>(length, static_cast<uint16_t>(fS - 1));
    if (shown > 0) {
        std::memcpy(fReportText.data(), data, shown);
    }
    fReportText[shown] = '\0';
    Error("Przepełnienie kolejki", fName.c_str(), fReportText.data());
}

uint16_t TOrv_Queue::WriteDiv(const void* data, uint16_t length, uint8_t tag, uint16_t chunkSize) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (WholeRecords.load()) {
        return Write(bytes, length, tag);
    }
    if (chunkSize == 0) {
        return 0;
    }
    uint16_t sum = 0;
    // Example: chunkSize 64 and 100 bytes with one carriage return at offset 20 give records of
    // 20, 64 and 16 bytes. The second record starts with that carriage return, because each
    // chunk's search begins at its 17th byte.
    for (uint16_t offset = 0; offset < length;) {
        const uint16_t remaining = static_cast<uint16_t>(length - offset);
        uint16_t take = std::min(chunkSize, remaining);
        for (uint16_t k = MinLineBreakOffset + 1; k < take; ++k) {
            if (bytes[offset + k] == CarriageReturn) {
                take = k;
                break;
            }
        }
        // A Write refused by a full queue adds 0, and the loop still moves past that chunk.
        sum = static_cast<uint16_t>(sum + Write(bytes + offset, take, tag));
        offset = static_cast<uint16_t>(offset + take);
    }
    return sum;
}

uint16_t TOrv_Queue::Read(void* dest, uint16_t maximum, uint8_t* tag, uintptr_t* pointer,
                          uint32_t* value, uint16_t* word) {
    std::lock_guard lock(fLock);
    if (fReadIndex == fWriteIndex) {
        if (tag != nullptr) {
            *tag = 0;
        }
        return 0;
    }
    const TRecord& record = fRecords[fReadIndex];
    // Copying n + 1 bytes never passes the slot end, because record.length is at most S - 1.
    const uint16_t n = std::min(record.length, maximum);
    // The byte after the data: the zero terminator, or the first dropped byte of a cut record.
    std::memcpy(dest, Buffer(fReadIndex), size_t(n) + 1);
    if (tag != nullptr) {
        *tag = record.tag;
    }
    if (pointer != nullptr) {
        *pointer = record.pointer;
    }
    if (value != nullptr) {
        *value = record.value;
    }
    if (word != nullptr) {
        *word = record.word;
    }
    // Advancing frees the slot for Write, whose fullness test compares against this index.
    fReadIndex = static_cast<uint16_t>(fReadIndex + 1 == fR ? 0 : fReadIndex + 1);
    --fCount;
    return n;
}
