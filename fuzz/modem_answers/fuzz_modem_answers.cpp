// Feeds arbitrary modem output, cut into pieces, to the command exchange with every answer
// set, and to the signal-value reader, checking the bounds they promise.
#include <cstddef>
#include <cstdint>

#include "common/framing/rtu.h"
#include "engine/modem/answer_sets.h"
#include "engine/modem/command_exchange.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte chooses where the input is cut into reads.
    const size_t piece = 1 + data[0] % 64;
    ++data;
    --size;
    TOrv_RTU rtu;
    for (const auto set : {vx::AnswerSet::Any, vx::AnswerSet::Default, vx::AnswerSet::PinQuery,
                           vx::AnswerSet::Call, vx::AnswerSet::RsFrame}) {
        vx::CommandExchange exchange;
        exchange.Start(set, 5, 1);
        for (size_t at = 0; at < size && !exchange.Done(); at += piece) {
            exchange.Feed(data + at, size - at < piece ? size - at : piece, rtu);
            Check(exchange.Answer().size() <= vx::CommandExchange::kBuffer);
        }
        const int result = exchange.Result();
        Check(result == (exchange.Done() ? 1 : -1) * static_cast<int>(exchange.Answer().size()));
    }
    const auto value = vx::CsqValue(std::string_view(reinterpret_cast<const char*>(data), size));
    Check(!value || (*value >= 0 && *value <= 31));
    return 0;
}
