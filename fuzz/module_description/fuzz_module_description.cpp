// Module description files come from project folders of another product: whatever the
// bytes, the tags are read within the text and the password decodes to at most 3/4 of it.
#include "editor/operations/module_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto entry = vx::ReadDescription(text)) {
        if (entry->type.size() > size || entry->name.size() > size || entry->ip.size() > size) {
            std::abort();
        }
    }
    if (vx::DecodePassword(text).size() > size * 3 / 4 + 1) {
        std::abort();
    }
    (void)vx::TagValue(text, "VX_TYP");
    return 0;
}
