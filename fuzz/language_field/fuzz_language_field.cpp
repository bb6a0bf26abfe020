// Language files come with the program and from users: whatever the bytes, each text taken
// from a line is the field the line holds, unescaped, and cut to whole characters that fit
// the 48-byte entry.
#include "common/platform/ini_file.h"
#include "common/platform/utf8.h"
#include "common/services/language_field.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The same result in two plain steps: split the line into its fields, then cut one.
std::string ExpectedField(std::string_view line, long long wanted) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ';' && (i == 0 || line[i - 1] != '\\')) {
            fields.emplace_back();
        } else if (!(line[i] == '\\' && i + 1 < line.size() && line[i + 1] == ';')) {
            fields.back() += line[i];
        }
    }
    if (wanted < 0 || static_cast<std::size_t>(wanted) >= fields.size()) {
        return {};
    }
    const std::string& field = fields[static_cast<std::size_t>(wanted)];
    std::size_t bytes = 0;
    while (bytes < field.size()) {
        const std::size_t next = bytes + vx::Utf8CharLength(field, bytes);
        if (next > 47) {
            break;
        }
        bytes = next;
    }
    return field.substr(0, bytes);
}

void Check(std::string_view line) {
    for (long long wanted = -1; wanted <= 4; ++wanted) {
        char text[48];
        std::memset(text, 0x5A, sizeof text);
        vx::LanguageField(line, wanted, text);
        // The expected bytes, zeros after them (a line may hold zero bytes of its own).
        std::string expected = ExpectedField(line, wanted);
        expected.resize(sizeof text, '\0');
        if (std::string(text, sizeof text) != expected) {
            std::abort();
        }
        if (vx::IsValidUtf8(line) && !vx::IsValidUtf8(text)) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The raw bytes as one line (stray bytes included), then the file as the program reads it.
    Check(bytes);
    const vx::IniDocument document(vx::DecodeFileText(bytes));
    for (const auto& section : document.Sections()) {
        for (const auto& [key, value] : document.ReadSection(section)) {
            Check(vx::Utf8Cut(value, 1023));
        }
    }
    return 0;
}
