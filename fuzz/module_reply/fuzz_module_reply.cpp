// Replies of a module reach the row reader and the reply classification as they came: a
// row record parses only at its exact size, and a parsed record builds back to its bytes.
#include "editor/operations/request_set.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> reply(data, size);
    vx::EncodedRow row;
    if (vx::ParseRowRecord(reply, row)) {
        const auto again = vx::BuildRowRecord(row);
        if (size != again.size() || !std::equal(again.begin(), again.end(), data)) {
            std::abort();
        }
    }
    if (vx::IsErrorReply(reply) && size != 2) {
        std::abort();
    }
    if (vx::UnexpectedDataText(reply).size() > 16 + 300) {
        std::abort();
    }
    return 0;
}
