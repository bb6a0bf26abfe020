/*
 * Copies one ';'-separated field of a language-file line into an entry's fixed 48-byte text,
 * treating \; as a literal ';' and stepping by Utf8CharLength so characters are never split.
 */
#include "common/services/language_field.h"

#include "common/platform/utf8.h"

#include <cstring>

namespace vx {

void LanguageField(std::string_view line, long long wanted, char (&text)[48]) {
    constexpr std::size_t kTextBytes = sizeof text - 1;
    std::memset(text, 0, sizeof text);
    long long field = 0;
    std::size_t used = 0;
    for (std::size_t i = 0; i < line.size() && field <= wanted;) {
        const char c = line[i];
        if (c == ';' && (i == 0 || line[i - 1] != '\\')) {
            ++field;
            ++i;
            continue;
        }
        // The backslash before a ';' is dropped and the ';' is kept as text, so "a\;b;c" gives
        // "a;b" for field 0.
        if (c == '\\' && i + 1 < line.size() && line[i + 1] == ';') {
            ++i;
            continue;
        }
        const std::size_t length = Utf8CharLength(line, i);
        if (field == wanted) {
            // A character is at least one byte, so 47 bytes also bound the 47 characters.
            if (used + length > kTextBytes) {
                // Bytes already copied stay, zero-terminated by the earlier clearing.
                return;
            }
            std::memcpy(text + used, line.data() + i, length);
            used += length;
        }
        i += length;
    }
}

} // namespace vx
