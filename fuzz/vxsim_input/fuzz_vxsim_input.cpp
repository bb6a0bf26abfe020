// Everything the virtual module reads from outside: the first byte picks the reader (serial
// bytes, a datagram, a program file, a request sequence, a state line); accepted input must
// survive another trip through the matching writer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/vxsim/module.h"
#include "tools/vxsim/program_file.h"
#include "tools/vxsim/rs_link.h"
#include "tools/vxsim/state_file.h"
#include "tools/vxsim/udp_link.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Traps instead of throwing or returning, so a failed check stops the fuzzer on the input that
// broke it in every build.
void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Feeds the bytes one at a time, as they would arrive on a line. Each complete frame the reader
// reports is rebuilt with BuildRsFrame and fed to another reader, which must report exactly one
// frame with the same payload. Other event kinds, and bytes that give no event, are passed over.
void SerialBytes(const Bytes& input) {
    vx::sim::RsReader reader;
    for (const uint8_t b : input) {
        const auto event = reader.Feed(b);
        if (!event || event->kind != vx::sim::RsEvent::Kind::Frame) {
            continue;
        }
        Check(event->payload.size() <= vx::sim::kMaxPayload);
        // A fresh reader, so state left in the first one by earlier bytes cannot take part in the
        // round trip.
        vx::sim::RsReader again;
        int frames = 0;
        for (const uint8_t r : vx::sim::BuildRsFrame(event->payload)) {
            if (const auto back = again.Feed(r)) {
                Check(back->kind == vx::sim::RsEvent::Kind::Frame &&
                      back->payload == event->payload);
                ++frames;
            }
        }
        // Zero would mean the built frame is not recognised, and two would mean it was split.
        Check(frames == 1);
    }
}

// Only a datagram the parser calls Ok is checked. It must be rebuilt byte for byte from its header
// and payload, so the parser may accept nothing the builder would write another way.
void Datagram(const Bytes& input) {
    vx::sim::UdpHeader header;
    Bytes payload;
    if (vx::sim::ParseUdpFrame(input, header, payload) == vx::sim::UdpParse::Ok) {
        Check(vx::sim::BuildUdpFrame(header, payload) == input);
    }
}

// Only text whose parse returns an empty result is checked, and its rows must format and parse
// back to equal rows with an empty result again.
void ProgramText(const Bytes& input) {
    std::vector<vx::sim::ProgramRow> rows;
    if (vx::sim::ParseProgram(std::string(input.begin(), input.end()), rows).empty()) {
        std::vector<vx::sim::ProgramRow> again;
        Check(vx::sim::ParseProgram(vx::sim::FormatProgram(rows), again).empty() && again == rows);
    }
}

// Requests as length-prefixed chunks, handled in turn by one module.
void Requests(const Bytes& input) {
    // One module serves the whole sequence, so each request meets the state the earlier ones left
    // behind.
    vx::sim::Module module{vx::sim::ModuleState{}};
    for (size_t i = 0; i < input.size();) {
        // Each chunk starts with a one-byte length from 0 to 255. For example, bytes 03 AA BB give
        // length 3 and i = 1, and end is capped from 4 to 3, so the request is AA BB and nothing
        // is read past the input.
        const size_t length = input[i++];
        const size_t end = i + length < input.size() ? i + length : input.size();
        const Bytes request(input.begin() + long(i), input.begin() + long(end));
        i = end;
        const auto result = module.Handle(request, vx::sim::IsLinkStart(request));
        // A zero length byte makes an empty request, which must get no reply; any other request
        // must get a reply of 1 to 25 bytes.
        Check(result.reply.size() <= 25 && (request.empty() == result.reply.empty()));
        Check(module.state().program.size() <= vx::sim::kMaxRows);
    }
}

// The text before the first '=' is the setting name and the rest is its value. An accepted setting
// is formatted with the whole state as lines, and each line is applied to a fresh state, which
// must format to the same text.
void StateLine(const Bytes& input) {
    const std::string text(input.begin(), input.end());
    const size_t equals = text.find('=');
    vx::sim::ModuleState state;
    if (equals != std::string::npos &&
        vx::sim::ApplySetting(state, text.substr(0, equals), text.substr(equals + 1)).empty()) {
        // What was accepted reads back as the same state.
        vx::sim::ModuleState again;
        const std::string lines = vx::sim::FormatSettings(state);
        size_t start = 0;
        // Only newline-terminated lines are applied; any text after the last newline is not.
        for (size_t end = lines.find('\n'); end != std::string::npos;
             end = lines.find('\n', start)) {
            const std::string line = lines.substr(start, end - start);
            const size_t at = line.find('=');
            Check(vx::sim::ApplySetting(again, line.substr(0, at), line.substr(at + 1)).empty());
            start = end + 1;
        }
        Check(vx::sim::FormatSettings(again) == lines);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte only picks the reader and is dropped, so a one-byte input runs a reader on
    // empty input.
    const Bytes input(data + 1, data + size);
    // For example, a first byte of 0x07 gives 7 % 5 = 2, the program text reader.
    switch (data[0] % 5) {
    case 0:
        SerialBytes(input);
        break;
    case 1:
        Datagram(input);
        break;
    case 2:
        ProgramText(input);
        break;
    case 3:
        Requests(input);
        break;
    default:
        StateLine(input);
        break;
    }
    return 0;
}
