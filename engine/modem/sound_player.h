#pragma once

#include <mutex>
#include <string>

struct ca_context;

namespace vx {

// Plays wave files asynchronously through libcanberra, loaded when first needed. Without the
// library or a sound device nothing is heard; the first failure is logged once, never waited
// for.
class SoundPlayer {
public:
    SoundPlayer() = default;
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts playing the file; returns false (silence) when it cannot. `failure` receives
    // the reason the first time only.
    bool Play(const std::string& file, std::string* failure);

private:
    bool Load(std::string* failure);

    std::mutex lock_;
    void* library_ = nullptr;
    ca_context* context_ = nullptr;
    bool tried_ = false;
    bool reported_ = false;
    int (*play_)(ca_context*, uint32_t, ...) = nullptr;
    int (*destroy_)(ca_context*) = nullptr;
    const char* (*strerror_)(int) = nullptr;
};

} // namespace vx
