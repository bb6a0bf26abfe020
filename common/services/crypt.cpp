/*
 * Builds in-place buffer encryption and whole-file encryption from the platform's MD5 and RC2-CBC
 * routines. EncryptDecrypt hashes the pass phrase, derives the RC2 key from the digest and runs
 * the cipher on a copy, writing back only on success. Any failing step shows a notification
 * through ShowFailure and returns false. FileEncryptDecrypt reads the source, adds 8 bytes of room
 * for padding, calls EncryptDecrypt and writes the result atomically.
 */
#include "common/services/crypt.h"

#include "common/platform/atomic_file.h"
#include "common/platform/crypto.h"
#include "common/platform/notifier.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using vx::CryptoFailure;

// The caption names the step of the old provider interface that corresponds to the failure;
// the text is the OpenSSL error code as eight hex digits, then the cause in words.
void ShowFailure(const CryptoFailure& failure, bool encrypt) {
    // The Providers stage keeps this default caption.
    const char* caption = "CryptAcquireContext(1)";
    switch (failure.stage) {
    case CryptoFailure::Stage::Providers:
        break;
    case CryptoFailure::Stage::Hash:
        caption = "CryptHashData()";
        break;
    case CryptoFailure::Stage::Key:
        caption = "CryptDeriveKey()";
        break;
    case CryptoFailure::Stage::Cipher:
        caption = encrypt ? "CryptEncrypt()" : "CryptDecrypt()";
        break;
    }
    char code[16];
    // The code is shown as eight upper-case hex digits; code 0x1A gives "0000001A".
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(failure.code));
    std::string text = code;
    if (!failure.detail.empty()) {
        text += "\n" + failure.detail;
    }
    vx::Notify(caption, text, vx::NotifyIcon::Error);
}

} // namespace

bool EncryptDecrypt(unsigned char* buffer, uint32_t* length, const char* passPhrase, bool encrypt) {
    if (buffer == nullptr || length == nullptr) {
        return false;
    }
    CryptoFailure failure;
    // A null pass phrase is hashed as the empty phrase.
    const std::string_view phrase = passPhrase != nullptr ? passPhrase : "";
    const auto digest = vx::Md5(phrase, &failure);
    if (!digest) {
        ShowFailure(failure, encrypt);
        return false;
    }
    // The cipher works on a copy, so when it fails the caller's buffer is returned unchanged.
    std::vector<unsigned char> data(buffer, buffer + *length);
    if (!vx::Rc2Cbc(vx::Rc2KeyFromDigest(*digest), vx::kRc2EffectiveBits, encrypt, data,
                    &failure)) {
        ShowFailure(failure, encrypt);
        return false;
    }
    // Only here is the caller's buffer written; for encryption it needs room for *length + 8
    // bytes.
    std::memcpy(buffer, data.data(), data.size());
    *length = static_cast<uint32_t>(data.size());
    return true;
}

bool FileEncryptDecrypt(const char* source, const char* destination, const char* passPhrase,
                        bool encrypt) {
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) {
        return false;
    }
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        return false;
    }
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // The cap keeps the length plus the 8 bytes of padding room within uint32_t.
    if (in.bad() || data.size() > UINT32_MAX - 8) {
        return false;
    }
    in.close();
    auto length = static_cast<uint32_t>(data.size());
    // The 8 bytes give encryption room for its padding block; decryption does not use them.
    data.resize(data.size() + 8);
    if (!EncryptDecrypt(data.data(), &length, passPhrase, encrypt)) {
        return false;
    }
    // Only `length` bytes are written, so the unused padding room never reaches the destination.
    return vx::WriteFileAtomically(
        destination, std::string_view(reinterpret_cast<const char*>(data.data()), length));
}
