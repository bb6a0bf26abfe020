/*
 * Holds the fault switches and applies them. Set changes switches by name, Describe prints them,
 * and Clear resets them. NextReply is consulted once per reply and decides, with its own counters,
 * whether the reply is silenced, dropped, CRC-corrupted, duplicated or delayed. InjectedError
 * matches a request's leading bytes against the error rules. The hexadecimal helpers convert
 * between bytes and the "71 00 05" text used by those rules.
 */
#include "tools/vxsim/faults.h"

#include <algorithm>
#include <charconv>

namespace vx::sim {
namespace {

// "off" stands for 0. Empty text, a sign, trailing characters such as "12x", and values too large
// for unsigned are all rejected.
std::optional<unsigned> Number(const std::string& text) {
    if (text == "off") {
        return 0U;
    }
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

// For example, bytes {0x71, 0x01, 0x0E} become "71 01 0E"; no bytes give an empty string.
std::string HexBytes(std::span<const uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t b : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kHex[b >> 4];
        text += kHex[b & 15];
    }
    return text;
}

// Only spaces are skipped, and they may fall anywhere: "71 0 005" yields the digits "710005" and
// the bytes {0x71, 0x00, 0x05}. An odd digit count or no digits at all is rejected.
std::optional<std::vector<uint8_t>> ParseHexBytes(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (c == ' ') {
            continue;
        }
        if (HexValue(c) < 0) {
            return std::nullopt;
        }
        digits += c;
    }
    if (digits.empty() || digits.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(uint8_t(HexValue(digits[i]) * 16 + HexValue(digits[i + 1])));
    }
    return bytes;
}

std::string Faults::Set(const std::string& name, const std::string& value) {
    if (name == "error") {
        const size_t equals = value.find('=');
        // Without '=', substr takes the whole value; that case is rejected on the next line
        // together with a bad prefix.
        const auto prefix = ParseHexBytes(value.substr(0, equals));
        if (equals == std::string::npos || !prefix) {
            return "error: expected REQHEX=CODE, for example 710005=15";
        }
        const std::string code = value.substr(equals + 1);
        // Any rule with the same prefix is removed first, so each prefix holds at most one rule;
        // "off" ends here, after the removal.
        std::erase_if(errors_, [&](const ErrorRule& rule) { return rule.prefix == *prefix; });
        if (code == "off") {
            return {};
        }
        const auto parsed = ParseHexBytes(code);
        if (!parsed || parsed->size() != 1) {
            return "error: CODE is one hexadecimal byte, for example 15";
        }
        errors_.push_back({*prefix, (*parsed)[0]});
        return {};
    }
    if (name == "duplicate") {
        if (value != "on" && value != "off" && value != "1" && value != "0") {
            return "duplicate: expected on or off";
        }
        duplicate_ = value == "on" || value == "1";
        return {};
    }
    // All remaining names share number parsing, so an unknown name with a non-numeric value
    // reports "expected a number" rather than "unknown fault".
    const auto number = Number(value);
    if (!number) {
        return name + ": expected a number or off";
    }
    if (name == "silence-after") {
        // Restarting the count means the limit applies to replies from now on.
        silenceAfter_ = *number;
        silenceCount_ = 0;
    } else if (name == "drop-every") {
        dropEvery_ = *number;
        dropCount_ = 0;
    } else if (name == "corrupt-crc-every") {
        corruptEvery_ = *number;
        corruptCount_ = 0;
    } else if (name == "reorder") {
        reorderMs_ = *number;
    } else if (name == "delay") {
        delayMs_ = *number;
    } else if (name == "baud") {
        baud_ = *number;
    } else {
        return "unknown fault " + name;
    }
    return {};
}

// Resets every switch, every error rule and every counter.
void Faults::Clear() {
    *this = Faults();
}

std::string Faults::Describe() const {
    std::string text =
        "silence-after=" + std::to_string(silenceAfter_) +
        " drop-every=" + std::to_string(dropEvery_) + " duplicate=" + (duplicate_ ? "on" : "off") +
        " reorder=" + std::to_string(reorderMs_) + " delay=" + std::to_string(delayMs_) +
        " corrupt-crc-every=" + std::to_string(corruptEvery_) + " baud=" + std::to_string(baud_);
    // The prefix is printed without blanks, so each entry reads like Set's input, such as
    // "error=710005=15".
    for (const ErrorRule& rule : errors_) {
        const uint8_t code[] = {rule.code};
        std::string prefix = HexBytes(rule.prefix);
        std::erase(prefix, ' ');
        text += " error=" + prefix + "=" + HexBytes(code);
    }
    return text;
}

// The checks run in order, and a later counter advances only when an earlier check let the reply
// through. With silence-after 2, replies 1 and 2 pass and every later one is silenced until the
// switch is set again. Silenced replies do not advance the drop count, and dropped replies do not
// advance the corruption count.
Faults::Decision Faults::NextReply() {
    Decision decision;
    if (silenceAfter_ > 0 && ++silenceCount_ > silenceAfter_) {
        decision.send = false;
        decision.dropReason = "silence";
        return decision;
    }
    // With drop-every 3, the 3rd, 6th, 9th and later counted replies are dropped.
    if (dropEvery_ > 0 && ++dropCount_ % dropEvery_ == 0) {
        decision.send = false;
        decision.dropReason = "drop";
        return decision;
    }
    decision.corruptCrc = corruptEvery_ > 0 && ++corruptCount_ % corruptEvery_ == 0;
    decision.duplicate = duplicate_;
    decision.delayMs = delayMs_;
    return decision;
}

// Rules are tried in the order they were added and the first match wins. A prefix longer than the
// request never matches. ParseHexBytes never yields an empty prefix.
std::optional<uint8_t> Faults::InjectedError(std::span<const uint8_t> request) const {
    for (const ErrorRule& rule : errors_) {
        if (request.size() >= rule.prefix.size() &&
            std::equal(rule.prefix.begin(), rule.prefix.end(), request.begin())) {
            return rule.code;
        }
    }
    return std::nullopt;
}

} // namespace vx::sim
