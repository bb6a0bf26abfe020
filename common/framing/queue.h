#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "common/platform/event.h"
#include "common/platform/handle_table.h"
#include "common/vx0_export.h"

// Bounded thread-safe FIFO of byte records between the engine's threads. A ring of R records
// of S bytes holds at most R - 1 records of at most S - 1 data bytes (each followed by a zero
// byte). Every successful write signals DataEvent and, when set up, posts the notify message
// to the notify window. All memory is allocated at construction.
class VX0_API TOrv_Queue {
public:
    // `name` (up to 31 characters) appears in the overflow report; notifyWindow 0 or
    // notifyMessage 0 disables posting.
    TOrv_Queue(const char* name, uint16_t R, uint16_t S, vx::WindowHandle notifyWindow = 0,
               uint16_t notifyMessage = 0);
    TOrv_Queue(const TOrv_Queue&) = delete;
    TOrv_Queue& operator=(const TOrv_Queue&) = delete;

    // Auto-reset, signalled after every successful write. A woken reader calls Read until it
    // returns 0.
    vx::Event DataEvent;

    // When set, WriteDiv stores its data as one record instead of splitting it.
    std::atomic<bool> WholeRecords{false};

    const char* Name() const { return fName.c_str(); }
    uint16_t Count() const;

    // Empties the queue.
    void Clear();
    // Stores one record (cut to S - 1 bytes). Returns the bytes stored; 0 for an empty record
    // (silently) or a full queue (reported through Error).
    uint16_t Write(const void* data, uint16_t length, uint8_t tag = 0, uintptr_t pointer = 0,
                   uint32_t value = 0, uint16_t word = 0);
    // Splits the data into records of at most `chunkSize` bytes, also ending a record just
    // before a carriage return found past its 16th byte. Returns the sum stored. A chunk size
    // of 0 stores nothing.
    uint16_t WriteDiv(const void* data, uint16_t length, uint8_t tag, uint16_t chunkSize);
    // Takes the oldest record: copies min(length, maximum) bytes plus one more (the zero byte,
    // or the next data byte of a cut record), so `dest` holds maximum + 1 bytes. The rest of a
    // cut record is dropped. Returns the data bytes delivered, 0 (and tag 0) when empty.
    uint16_t Read(void* dest, uint16_t maximum, uint8_t* tag = nullptr,
                  uintptr_t* pointer = nullptr, uint32_t* value = nullptr,
                  uint16_t* word = nullptr);

private:
    struct TRecord {
        uint16_t length = 0;
        uint8_t tag = 0;
        uintptr_t pointer = 0;
        uint32_t value = 0;
        uint16_t word = 0;
    };

    uint8_t* Buffer(uint16_t index) { return fBuffers.data() + size_t(index) * fS; }
    void ReportOverflow(const uint8_t* data, uint16_t length);

    const std::string fName;
    const uint16_t fR;
    const uint16_t fS;
    const vx::WindowHandle fNotifyWindow;
    const uint16_t fNotifyMessage;
    mutable std::mutex fLock;
    std::vector<TRecord> fRecords;
    std::vector<uint8_t> fBuffers;
    uint16_t fReadIndex = 0;
    uint16_t fWriteIndex = 0;
    uint16_t fCount = 0;
    std::mutex fReportLock;
    std::vector<char> fReportText;
};
