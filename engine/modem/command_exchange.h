#pragma once

#include "engine/modem/answer_sets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TOrv_RTU;

namespace vx {

// The answer side of one modem command: collects what arrives, decides when the answer is
// complete and how many polls it may take (units x 4.5 x poll multiplier). The modem thread
// drives it: Start, then Feed and Polled per poll until Done.
class CommandExchange {
public:
    // The answer buffer; a text answer that would reach it is complete as it stands.
    static constexpr size_t kBuffer = 4096;

    void Start(AnswerSet set, int units, int multiplier);
    // Adds received bytes; returns Done().
    bool Feed(const uint8_t* data, size_t length, TOrv_RTU& rtu);
    bool Feed(std::string_view text, TOrv_RTU& rtu) {
        return Feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), rtu);
    }
    // One poll has passed without completion.
    void Polled() { ++count_; }
    // A re-initialisation request cuts the wait to one unit.
    void DropToOneUnit() { units_ = 1; }
    // A hang-up while dialling: the rest of the wait looks for the default set.
    void SwitchToDefault() { set_ = AnswerSet::Default; }

    bool Done() const { return complete_; }
    // Another poll is allowed: count < units x 4.5 x multiplier.
    bool MayPoll() const { return !complete_ && count_ * 2 < units_ * 9 * multiplier_; }
    int Polls() const { return count_; }
    AnswerSet Set() const { return set_; }
    // The answer length when complete, else minus the length received.
    int Result() const;
    // The answer: the text received, or for RsFrame the payload of the frame.
    const std::string& Answer() const { return answer_; }

private:
    bool FeedFrame(const uint8_t* data, size_t length, TOrv_RTU& rtu);

    AnswerSet set_ = AnswerSet::Default;
    int units_ = 0;
    int multiplier_ = 1;
    int count_ = 0;
    bool complete_ = false;
    std::string answer_;
};

} // namespace vx
