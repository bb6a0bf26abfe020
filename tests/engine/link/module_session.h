#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/framing/gprs.h"
#include "common/platform/event.h"

namespace vx::test {

using Row = std::array<uint8_t, 25>;

// The editor's side of a module conversation over a channel's exchange table, as the module
// operations hold it: identity queries and access, row reads and writes with up to 20
// requests in flight.
class ModuleSession {
public:
    // `wait` runs while a reply is awaited (at most `sliceMs`), e.g. an event loop slice.
    ModuleSession(TOrv_GPRS& table, uint32_t module, std::function<void(int sliceMs)> wait);

    // Identity queries, scrambled password, access granted.
    bool Access(const std::string& password);
    // Reads rows 0..count-1; false on an error reply or a time-out.
    bool ReadRows(int count, std::vector<Row>& rows);
    // Writes the rows, the end record and the write confirmation.
    bool WriteRows(const std::vector<Row>& rows);
    // Payload bytes sent and received so far.
    uint64_t Bytes() const { return fBytes; }

private:
    std::vector<uint8_t> Ask(const std::vector<uint8_t>& payload);
    // Sends the payloads in order, at most 20 in flight; each reply goes to `take`.
    bool Pipeline(const std::vector<std::vector<uint8_t>>& payloads,
                  const std::function<bool(const uint8_t*, uint16_t)>& take);

    TOrv_GPRS& fTable;
    uint32_t fModule;
    std::function<void(int)> fWait;
    std::vector<uint8_t> fConfirm;
    uint64_t fBytes = 0;
};

} // namespace vx::test
