/*
 * Implements ChannelHost's helpers on top of its virtual queues and Invoke. Display and LogLine
 * clamp the length to the 16-bit count the queue takes and write to Dsp; data types go through
 * WriteDiv in kDisplayChunk pieces. Each settings helper wraps its GET_/SET_ call in a lambda that
 * captures by reference. It hands the lambda to Invoke and runs it on the calling thread when
 * Invoke refuses.
 */
#include "engine/channel/channel_host.h"

#include "common/services/settings.h"

#include <algorithm>
#include <vector>

namespace vx {

namespace {

// A limit in characters needs up to 4 bytes per character and the terminating zero.
std::vector<char> TextBuffer(size_t maxChars) {
    // For example, maxChars 20 gives an 81-byte buffer, zero-filled, so the text stays terminated.
    return std::vector<char>(maxChars * 4 + 1, '\0');
}

} // namespace

void ChannelHost::Display(uint8_t type, const void* data, size_t length) {
    // A block longer than 65535 bytes keeps only its first 65535.
    const auto count = static_cast<uint16_t>(std::min<size_t>(length, 0xFFFF));
    if (type == DSP_RX || type == DSP_TX || type == DSP_RAW) {
        Dsp().WriteDiv(data, count, type, kDisplayChunk);
    } else {
        Dsp().Write(data, count, type);
    }
}

void ChannelHost::LogLine(std::string_view text) {
    const auto count = static_cast<uint16_t>(std::min<size_t>(text.size(), 0xFFFF));
    Dsp().Write(text.data(), count, DSP_LOG);
}

std::string ChannelHost::SettingText(const char* sub, const char* name, const char* defaultText,
                                     size_t maxChars) {
    std::vector<char> buffer = TextBuffer(maxChars);
    auto read = [&] {
        GET_KEY(sub, name, defaultText, buffer.data(), static_cast<uint32_t>(buffer.size()));
    };
    // Capturing by reference is sound because Invoke waits for the call, so buffer outlives it.
    if (!Invoke(read)) {
        read();
    }
    // Reads up to the first zero; a read that writes nothing yields an empty string.
    return buffer.data();
}

std::string ChannelHost::SettingCode(const char* sub, const char* name, const char* defaultText,
                                     size_t maxChars) {
    std::vector<char> buffer = TextBuffer(maxChars);
    auto read = [&] {
        GET_CODE_KEY(sub, name, defaultText, buffer.data(), static_cast<uint32_t>(buffer.size()),
                     kStorePassPhrase);
    };
    if (!Invoke(read)) {
        read();
    }
    return buffer.data();
}

int ChannelHost::SettingInt(const char* sub, const char* name, int defaultValue) {
    int value = defaultValue;
    // The default stays in value until the read assigns it.
    auto read = [&] { value = GET_INT_KEY(sub, name, defaultValue); };
    if (!Invoke(read)) {
        read();
    }
    return value;
}

void ChannelHost::SetSettingText(const char* sub, const char* name, const std::string& text) {
    auto write = [&] { SET_KEY(sub, name, text.c_str()); };
    if (!Invoke(write)) {
        write();
    }
}

void ChannelHost::SetSettingCode(const char* sub, const char* name, const std::string& text) {
    auto write = [&] { SET_CODE_KEY(sub, name, text.c_str(), kStorePassPhrase); };
    if (!Invoke(write)) {
        write();
    }
}

void ChannelHost::SetSettingInt(const char* sub, const char* name, int value) {
    auto write = [&] { SET_INT_KEY(sub, name, value); };
    if (!Invoke(write)) {
        write();
    }
}

} // namespace vx
