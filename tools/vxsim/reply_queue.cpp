/*
 * Holds outgoing replies until their due time and, with reordering on, swaps UDP replies in pairs.
 * Add stamps each reply with a rising order number, so replies due at the same moment leave in the
 * order they were added. Due hands out what is due, and NextTime tells the poll loop when to call
 * Due next.
 */
#include "tools/vxsim/reply_queue.h"

#include <algorithm>

namespace vx::sim {

void ReplyQueue::Add(Outgoing out) {
    out.order = order_++;
    schedule_.push_back(std::move(out));
}

// With reordering on, UDP replies A then B come due: A is held, B is sent, then A follows marked
// "reordered". A held reply with no successor leaves once reorderMs have passed, or at once when
// reordering is switched off.
std::vector<Outgoing> ReplyQueue::Due(Clock::time_point now, unsigned reorderMs) {
    std::sort(schedule_.begin(), schedule_.end(), [](const Outgoing& a, const Outgoing& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    std::vector<Outgoing> due;
    while (!schedule_.empty() && schedule_.front().due <= now) {
        Outgoing out = std::move(schedule_.front());
        schedule_.erase(schedule_.begin());
        if (out.link != Link::Udp || reorderMs == 0) {
            due.push_back(std::move(out));
        } else if (held_) {
            due.push_back(std::move(out));
            held_->note += held_->note.empty() ? "reordered" : " reordered";
            due.push_back(std::move(*held_));
            held_.reset();
        } else {
            held_ = std::move(out);
            heldUntil_ = now + std::chrono::milliseconds(reorderMs);
        }
    }
    if (held_ && (heldUntil_ <= now || reorderMs == 0)) {
        due.push_back(std::move(*held_));
        held_.reset();
    }
    return due;
}

std::optional<ReplyQueue::Clock::time_point> ReplyQueue::NextTime() const {
    std::optional<Clock::time_point> next;
    for (const Outgoing& out : schedule_) {
        if (!next || out.due < *next) {
            next = out.due;
        }
    }
    if (held_ && (!next || heldUntil_ < *next)) {
        next = heldUntil_;
    }
    return next;
}

} // namespace vx::sim
