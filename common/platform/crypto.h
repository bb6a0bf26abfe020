#pragma once

#include "common/vx0_export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// MD5 and RC2 through OpenSSL 3 in a private library context that loads the "legacy" (RC2)
// and "default" providers once, on first use.
namespace vx {

struct CryptoFailure {
    enum class Stage { Providers, Hash, Key, Cipher } stage = Stage::Providers;
    uint32_t code = 0;  // the last OpenSSL error code (ERR_peek_last_error), 0 when none
    std::string detail; // a readable cause, empty when the code says it all
};

using Md5Digest = std::array<unsigned char, 16>;
using Rc2Key = std::array<unsigned char, 16>;

// True when both providers are loaded; otherwise the failure names the missing module.
VX0_API bool CryptoProvidersReady(CryptoFailure* failure);

VX0_API std::optional<Md5Digest> Md5(std::string_view data, CryptoFailure* failure);

// The key the old platform's base provider derives from an MD5 hash: its first 5 bytes
// followed by 11 zero bytes, used with an effective key length of 40 bits.
VX0_API Rc2Key Rc2KeyFromDigest(const Md5Digest& digest);
inline constexpr int kRc2EffectiveBits = 40;

// RC2 in CBC mode with a zero IV and PKCS#5 padding. Encryption adds 1 to 8 bytes;
// decryption fails on a length that is not a positive multiple of 8 or on bad padding.
VX0_API bool Rc2Cbc(const Rc2Key& key, int effectiveBits, bool encrypt,
                    std::vector<unsigned char>& data, CryptoFailure* failure);

// Test hook: drops the loaded providers; the next use loads them from this folder
// (empty: OpenSSL's own module folder).
VX0_API void ReloadCryptoProvidersForTesting(const std::string& modulesFolder);

} // namespace vx
