/*
 * Accumulates a modem answer across polls. Start resets the state, each Feed appends bytes until a
 * text of the set appears or, for RsFrame, a frame decodes, and Result reports the length signed
 * by completion. Once complete, further Feed calls change nothing.
 */
#include "engine/modem/command_exchange.h"

#include "common/framing/rtu.h"

#include <vector>

namespace vx {

void CommandExchange::Start(AnswerSet set, int units, int multiplier) {
    set_ = set;
    units_ = units;
    // A multiplier below 1 is raised to 1, so the poll limit in MayPoll still scales with units.
    multiplier_ = multiplier < 1 ? 1 : multiplier;
    count_ = 0;
    complete_ = false;
    answer_.clear();
}

bool CommandExchange::Feed(const uint8_t* data, size_t length, TOrv_RTU& rtu) {
    if (complete_ || length == 0) {
        return complete_;
    }
    if (set_ == AnswerSet::RsFrame) {
        return FeedFrame(data, length, rtu);
    }
    // A text answer that would reach kBuffer is declared complete without this chunk, so the
    // answer never exceeds its buffer.
    if (answer_.size() + length >= kBuffer) {
        complete_ = true;
        return true;
    }
    answer_.append(reinterpret_cast<const char*>(data), length);
    complete_ = set_ == AnswerSet::Any || HasAnswerText(answer_, set_);
    return complete_;
}

bool CommandExchange::FeedFrame(const uint8_t* data, size_t length, TOrv_RTU& rtu) {
    answer_.append(reinterpret_cast<const char*>(data), length);
    // Everything before the first '|' is dropped; with no '|' at all the buffer is emptied, since
    // no frame can start in it.
    const size_t start = answer_.find('|');
    if (start == std::string::npos) {
        answer_.clear();
        return false;
    }
    answer_.erase(0, start);
    if (answer_.size() > kBuffer) {
        // No frame fits the reply buffer any more: keep the newest bytes from a marker on, so
        // the reply never outgrows its buffer and a frame behind the noise is still found.
        const size_t next = answer_.find('|', answer_.size() - kBuffer);
        answer_.erase(0, next == std::string::npos ? answer_.size() : next);
        if (answer_.empty()) {
            return false;
        }
    }
    std::vector<uint8_t> payload(kBuffer);
    const int n = rtu.ReadQuillRS(payload.data(), reinterpret_cast<const uint8_t*>(answer_.data()),
                                  static_cast<uint16_t>(answer_.size()), payload.size());
    // On a failed decode the raw bytes stay, so later feeds can complete the frame.
    if (n < 0) {
        return false;
    }
    // On success the answer holds the decoded payload in place of the raw frame.
    answer_.assign(reinterpret_cast<const char*>(payload.data()), static_cast<size_t>(n));
    complete_ = true;
    return true;
}

int CommandExchange::Result() const {
    const int length = static_cast<int>(answer_.size());
    // Example: 12 bytes received without completion give -12; once complete they give 12.
    return complete_ ? length : -length;
}

} // namespace vx
