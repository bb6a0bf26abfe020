// Feeds arbitrary line bytes to the receive decoder; every delivered frame must carry a good
// FCS, stay within the frame buffer and split without reading past its end.
#include <cstddef>
#include <cstdint>

#include "engine/link/framing.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vx::link;
    Decoder decoder;
    for (size_t i = 0; i < size; ++i) {
        const Decoder::Event e = decoder.Feed(data[i]);
        if (e == Decoder::Event::Frame || e == Decoder::Event::BadFcs) {
            Check(decoder.Collected() > 2 && decoder.Collected() <= MaxCollected);
            const bool good = Fcs16(FcsInitial, decoder.Data(), decoder.Collected()) == FcsGood;
            Check(good == (e == Decoder::Event::Frame));
            FrameView view;
            if (SplitFrame(decoder.Data(), decoder.FrameLength(), view)) {
                Check(view.info + view.length == decoder.Data() + decoder.FrameLength());
            }
        }
    }
    return 0;
}
