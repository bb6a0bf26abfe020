#pragma once

#include <cstdint>
#include <vector>

#include "engine/link/packet.h"

// Keeps every frame a protocol sends, for the checks of a test.
struct FrameRecorder : vx::link::FrameSink {
    std::vector<std::vector<uint8_t>> frames;
    void SendFrame(const uint8_t* frame, size_t n) override {
        frames.emplace_back(frame, frame + n);
    }
};
