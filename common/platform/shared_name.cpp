/*
 * Builds names for shared objects that are private to one user and one settings folder. It hashes
 * the resolved VxHome path text and puts the real user id in front, so two spellings of the same
 * folder give the same name.
 */
#include "common/platform/shared_name.h"

#include "common/platform/paths.h"

#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace vx {

namespace {

uint32_t Fnv1a(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

// The same folder gives the same text however VX_HOME spells it.
std::string HomeText() {
    std::error_code error;
    std::filesystem::path home = VxHome();
    // When weakly_canonical fails, the lexically normalised path is used. Trailing slashes are
    // then dropped, but a lone "/" is kept.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(home, error);
    std::string text = (error ? home.lexically_normal() : canonical).string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

} // namespace

std::string SharedName(const std::string& suffix) {
    // The longest prefix is "/vx." plus a 10-digit uid, a dot, 8 hex digits and a dot, which is 24
    // bytes and fits in 48.
    char prefix[48];
    std::snprintf(prefix, sizeof prefix, "/vx.%u.%08x.", static_cast<unsigned>(getuid()),
                  Fnv1a(HomeText()));
    return prefix + suffix;
}

} // namespace vx
