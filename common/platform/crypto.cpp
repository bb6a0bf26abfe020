/*
 * Wraps OpenSSL for MD5 hashing and RC2-CBC encryption in a private library context that loads the
 * legacy and default providers and fetches both algorithms once, on first use. GetProviders caches
 * the result under a mutex and hands out shared pointers, so a reload for tests leaves running
 * callers on the old set. A load failure is cached as well and replayed to every later caller
 * until that reload. Each failing operation records its stage, the latest OpenSSL error code and a
 * text, and clears OpenSSL's error queue.
 */
#include "common/platform/crypto.h"

#include <memory>
#include <mutex>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

namespace vx {

namespace {

struct LibCtxFree {
    void operator()(OSSL_LIB_CTX* ctx) const { OSSL_LIB_CTX_free(ctx); }
};
struct ProviderUnload {
    void operator()(OSSL_PROVIDER* provider) const { OSSL_PROVIDER_unload(provider); }
};
struct MdFree {
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// The private library context with its two providers and the fetched algorithms. The
// algorithms are fetched once; OpenSSL allows them to be used from several threads.
struct Providers {
    std::unique_ptr<OSSL_LIB_CTX, LibCtxFree> libctx;
    std::unique_ptr<OSSL_PROVIDER, ProviderUnload> legacy;
    std::unique_ptr<OSSL_PROVIDER, ProviderUnload> defaults;
    std::unique_ptr<EVP_MD, MdFree> md5;
    std::unique_ptr<EVP_CIPHER, CipherFree> rc2;
    // True only when every step of LoadProviders succeeded; otherwise `failure` says which step
    // failed.
    bool ready = false;
    CryptoFailure failure;

    // Members go in reverse order: algorithms, providers, then the context.
    ~Providers() {
        rc2.reset();
        md5.reset();
        defaults.reset();
        legacy.reset();
        libctx.reset();
    }
};

// Keeps the data size plus one 8-byte padding block below INT_MAX.
constexpr std::size_t kMaxData = 0x7FFFFFF0; // the cipher calls count in int

uint32_t TakeLastError() {
    // Takes the most recent queued error and empties the queue, so a later failure never reports
    // an older leftover code.
    const auto code = static_cast<uint32_t>(ERR_peek_last_error());
    ERR_clear_error();
    return code;
}

using Stage = CryptoFailure::Stage;

void Fail(CryptoFailure* failure, Stage stage, std::string detail) {
    // The queue is cleared even when the caller wants no failure details.
    const uint32_t code = TakeLastError();
    if (failure != nullptr) {
        *failure = {stage, code, std::move(detail)};
    }
}

std::shared_ptr<Providers> LoadProviders(const std::string& modulesFolder) {
    // Never returns null: a failed load comes back with ready false and the reason in `failure`.
    auto p = std::make_shared<Providers>();
    p->libctx.reset(OSSL_LIB_CTX_new());
    if (!p->libctx) {
        p->failure = {Stage::Providers, TakeLastError(),
                      "OpenSSL library context could not be created"};
        return p;
    }
    // An empty folder leaves OpenSSL's own module search rules in force.
    if (!modulesFolder.empty()) {
        OSSL_PROVIDER_set_default_search_path(p->libctx.get(), modulesFolder.c_str());
    }
    // RC2-CBC is only offered by the legacy provider.
    p->legacy.reset(OSSL_PROVIDER_load(p->libctx.get(), "legacy"));
    if (!p->legacy) {
        p->failure = {Stage::Providers, TakeLastError(),
                      "The OpenSSL legacy provider module (legacy.so) could not be loaded; "
                      "RC2 is not available. Install it or point OPENSSL_MODULES at its folder."};
        return p;
    }
    p->defaults.reset(OSSL_PROVIDER_load(p->libctx.get(), "default"));
    if (!p->defaults) {
        p->failure = {Stage::Providers, TakeLastError(),
                      "The OpenSSL default provider could not be loaded."};
        return p;
    }
    p->md5.reset(EVP_MD_fetch(p->libctx.get(), "MD5", nullptr));
    p->rc2.reset(EVP_CIPHER_fetch(p->libctx.get(), "RC2-CBC", nullptr));
    if (!p->md5 || !p->rc2) {
        p->failure = {Stage::Providers, TakeLastError(),
                      "MD5 or RC2-CBC is missing from the OpenSSL providers."};
        return p;
    }
    p->ready = true;
    return p;
}

std::mutex& ProvidersMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<Providers>& CurrentProviders() {
    // OpenSSL is initialised first so that its exit handler runs after this object is gone.
    static std::shared_ptr<Providers> providers =
        (OPENSSL_init_crypto(0, nullptr), std::shared_ptr<Providers>());
    return providers;
}

std::string& ModulesFolder() {
    static std::string folder;
    return folder;
}

// Loads on first use; a caller keeps its copy alive while it works even if a test reloads.
std::shared_ptr<Providers> GetProviders() {
    std::lock_guard lock(ProvidersMutex());
    auto& current = CurrentProviders();
    // Loads only when nothing is cached. A failed load is cached like a good one, so it is not
    // retried until ReloadCryptoProvidersForTesting clears it.
    if (!current) {
        current = LoadProviders(ModulesFolder());
    }
    return current;
}

std::shared_ptr<Providers> ReadyProviders(CryptoFailure* failure) {
    auto providers = GetProviders();
    // Every caller after a failed load gets the same cached reason.
    if (!providers->ready) {
        if (failure != nullptr) {
            *failure = providers->failure;
        }
        return nullptr;
    }
    return providers;
}

} // namespace

bool CryptoProvidersReady(CryptoFailure* failure) {
    return ReadyProviders(failure) != nullptr;
}

std::optional<Md5Digest> Md5(std::string_view data, CryptoFailure* failure) {
    const auto providers = ReadyProviders(failure);
    if (!providers) {
        return std::nullopt;
    }
    // Each call gets its own context; only the fetched EVP_MD is shared between threads.
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    Md5Digest digest{};
    unsigned int size = 0;
    // Any failing step, or a digest length other than the array's size, yields nullopt with
    // Stage::Hash.
    if (!ctx || EVP_DigestInit_ex2(ctx.get(), providers->md5.get(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size()) {
        Fail(failure, Stage::Hash, "MD5 failed");
        return std::nullopt;
    }
    return digest;
}

Rc2Key Rc2KeyFromDigest(const Md5Digest& digest) {
    Rc2Key key{};
    // Only the first five digest bytes become key material; any key bytes past them stay zero.
    for (std::size_t i = 0; i < 5; ++i) {
        key[i] = digest[i];
    }
    return key;
}

bool Rc2Cbc(const Rc2Key& key, int effectiveBits, bool encrypt, std::vector<unsigned char>& data,
            CryptoFailure* failure) {
    const auto providers = ReadyProviders(failure);
    if (!providers) {
        return false;
    }
    if (data.size() > kMaxData) {
        // Clears the queue so a stale OpenSSL error is not attached to this failure; code 0 marks
        // that OpenSSL was not involved.
        ERR_clear_error();
        if (failure != nullptr) {
            *failure = {Stage::Cipher, 0, "data too long"};
        }
        return false;
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        Fail(failure, Stage::Key, "cipher context");
        return false;
    }
    const int mode = encrypt ? 1 : 0;
    // The effective key bits go in as an unsigned parameter, separate from the key length in bytes
    // set below.
    unsigned int bits = static_cast<unsigned int>(effectiveBits);
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits),
                                 OSSL_PARAM_construct_end()};
    // The IV is eight zero bytes in both directions.
    const unsigned char iv[8] = {};
    // The effective key length must be in place before the key schedule is built.
    if (EVP_CipherInit_ex2(ctx.get(), providers->rc2.get(), nullptr, nullptr, mode, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1 ||
        EVP_CIPHER_CTX_set_params(ctx.get(), params) != 1 ||
        EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), iv, mode, nullptr) != 1) {
        Fail(failure, Stage::Key, "RC2 key setup failed");
        return false;
    }
    // Eight spare bytes take the padding block that encryption adds at the end.
    std::vector<unsigned char> out(data.size() + 8);
    int written = 0;
    int last = 0;
    // On decryption, EVP_CipherFinal_ex fails when the padding does not check out, which is where
    // a wrong key or damaged data shows up.
    if (EVP_CipherUpdate(ctx.get(), out.data(), &written, data.data(),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
        Fail(failure, Stage::Cipher,
             encrypt ? "RC2 encryption failed"
                     : "RC2 decryption failed (wrong pass phrase or damaged data)");
        return false;
    }
    // written + last is the true length, with padding added on encryption or removed on
    // decryption.
    out.resize(static_cast<std::size_t>(written + last));
    // data is replaced only on success; on any failure it keeps its input.
    data.swap(out);
    return true;
}

void ReloadCryptoProvidersForTesting(const std::string& modulesFolder) {
    std::lock_guard lock(ProvidersMutex());
    ModulesFolder() = modulesFolder;
    // Dropping the cached pointer makes the next GetProviders load again from the new folder.
    // Callers still holding the old Providers keep it alive until they finish.
    CurrentProviders().reset();
}

} // namespace vx
