// Initialisation and language files come from users and older installations: whatever the
// bytes, reading must stay in bounds and a write must keep every other entry readable.
#include "common/platform/ini_file.h"
#include "common/platform/utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text =
        vx::DecodeFileText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!vx::IsValidUtf8(text)) {
        std::abort();
    }
    vx::IniDocument document(text);
    const auto sections = document.Sections();
    for (const auto& section : sections) {
        for (const auto& [key, value] : document.ReadSection(section)) {
            if (document.Find(section, key) != value) {
                std::abort();
            }
            (void)vx::Utf8Cut(value, 47);
        }
    }
    (void)document.Find("Language", "Set");

    // Rewriting any entry keeps the others and reads back what was written.
    vx::IniDocument changed(document.Text());
    const std::string section = sections.empty() ? "Language" : sections.front();
    if (changed.WriteString(section, "Set", "2")) {
        if (changed.Find(section, "Set") != "2") {
            std::abort();
        }
        const vx::IniDocument reread(changed.Text());
        for (const auto& other : sections) {
            for (const auto& [key, value] : document.ReadSection(other)) {
                const bool rewritten =
                    vx::EqualsNoCase(other, section) && vx::EqualsNoCase(key, "Set");
                if (!rewritten && reread.Find(other, key) != value) {
                    std::abort();
                }
            }
        }
    }
    return 0;
}
