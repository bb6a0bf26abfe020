/*
 * Tests pass-phrase encryption: the Rc2Cbc and Md5 primitives against fixed vectors,
 * EncryptDecrypt on buffers, and FileEncryptDecrypt on files. The services report failures through
 * the notifier callback. NotifierCapture installs a recorder for one test and removes it on
 * destruction, so tests can check caption, text and icon. Crypt wraps the in-place buffer call,
 * and Sequence builds predictable input.
 */
#include "common/platform/crypto.h"
#include "common/platform/notifier.h"
#include "common/services/crypt.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Collects the failure messages of the services while a test runs.
class NotifierCapture {
public:
    // The callback captures this, so the object must outlive every notification, and copying is
    // disabled.
    NotifierCapture() {
        vx::SetNotifier(
            [this](const std::string& caption, const std::string& text, vx::NotifyIcon icon) {
                captions.push_back(caption);
                texts.push_back(text);
                icons.push_back(icon);
            });
    }
    ~NotifierCapture() { vx::SetNotifier(nullptr); }
    NotifierCapture(const NotifierCapture&) = delete;
    NotifierCapture& operator=(const NotifierCapture&) = delete;

    std::vector<std::string> captions;
    std::vector<std::string> texts;
    std::vector<vx::NotifyIcon> icons;
};

// Adds 8 spare bytes because the ciphertext grows to the next whole 8-byte block. length goes in
// as the input size and comes out as the result size. For example, 13 bytes come back as 16. On
// failure the result is cut back to the input size.
Bytes Crypt(Bytes data, const char* passPhrase, bool encrypt, bool* ok = nullptr) {
    const auto size = static_cast<uint32_t>(data.size());
    data.resize(data.size() + 8);
    uint32_t length = size;
    const bool done = EncryptDecrypt(data.data(), &length, passPhrase, encrypt);
    if (ok != nullptr) {
        *ok = done;
    }
    data.resize(done ? length : size);
    return data;
}

// Byte i holds i modulo 256.
Bytes Sequence(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<unsigned char>(i);
    }
    return bytes;
}

TEST(Crypto, Rc2WithFortyBitKeyMatchesTheCheckVector) {
    const vx::Rc2Key key = {0xd5, 0xe1, 0xa7, 0xe9, 0xac};
    Bytes data = Sequence(13);
    vx::CryptoFailure failure;
    ASSERT_TRUE(vx::Rc2Cbc(key, vx::kRc2EffectiveBits, true, data, &failure)) << failure.detail;
    EXPECT_EQ(data, (Bytes{0xc0, 0x9a, 0xe4, 0x2f, 0x0a, 0x47, 0x67, 0x11, 0xfb, 0x18, 0x87, 0xce,
                           0x0c, 0x75, 0x07, 0xb1}));
    // Decrypting in place strips the padding, giving back the 13 original bytes.
    ASSERT_TRUE(vx::Rc2Cbc(key, vx::kRc2EffectiveBits, false, data, &failure));
    EXPECT_EQ(data, Sequence(13));
}

TEST(Crypto, KeyIsTheFirstFiveBytesOfTheMd5OfThePassPhrase) {
    const auto empty = vx::Md5("", nullptr);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (vx::Md5Digest{0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04, 0xe9, 0x80,
                                     0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e}));
    // MD5("q7d4m1x") = a486efeea3...
    const vx::Rc2Key key = {0xa4, 0x86, 0xef, 0xee, 0xa3};
    Bytes expected = Sequence(20);
    // expected comes from Rc2Cbc with the key written out; Crypt given the pass phrase must
    // produce the same bytes.
    ASSERT_TRUE(vx::Rc2Cbc(key, 40, true, expected, nullptr));
    EXPECT_EQ(Crypt(Sequence(20), "q7d4m1x", true), expected);
}

TEST(Crypt, SizesGrowToTheNextWholeBlockAndRoundTrip) {
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 16u, 1023u}) {
        bool ok = false;
        const Bytes cipher = Crypt(Sequence(n), "q7d4m1x", true, &ok);
        ASSERT_TRUE(ok) << n;
        // There is always at least one pad byte: n=0 gives 8, 7 gives 8, 8 gives 16, 9 gives 16
        // and 1023 gives 1024.
        EXPECT_EQ(cipher.size(), 8 * (n / 8 + 1)) << n;
        // The same input and pass phrase always give the same ciphertext, while a one-letter
        // change in the pass phrase gives a different one.
        EXPECT_EQ(Crypt(Sequence(n), "q7d4m1x", true), cipher) << "deterministic, " << n;
        EXPECT_NE(Crypt(Sequence(n), "q7d4m1y", true), cipher) << n;
        const Bytes plain = Crypt(cipher, "q7d4m1x", false, &ok);
        ASSERT_TRUE(ok) << n;
        EXPECT_EQ(plain, Sequence(n));
    }
}

TEST(Crypt, WrongPassPhraseOrBadLengthFailsWithCryptDecrypt) {
    NotifierCapture notes;
    // Five bytes, including the final zero, encrypt to 8.
    const Bytes cipher = Crypt({'5', '8', '2', '7', 0}, "q7d4m1x", true);
    bool ok = true;
    // Three failing decrypts follow: wrong pass phrase, a 5-byte input that is not a whole block,
    // and empty input. Each must notify once.
    Crypt(cipher, "wrong", false, &ok);
    EXPECT_FALSE(ok);
    Crypt(Bytes(cipher.begin(), cipher.begin() + 5), "q7d4m1x", false, &ok);
    EXPECT_FALSE(ok);
    Crypt({}, "q7d4m1x", false, &ok);
    EXPECT_FALSE(ok);
    ASSERT_EQ(notes.captions.size(), 3u);
    for (std::size_t i = 0; i < notes.captions.size(); ++i) {
        EXPECT_EQ(notes.captions[i], "CryptDecrypt()");
        // The text must start with eight uppercase hex digits that are not all zero, followed by a
        // newline or nothing.
        EXPECT_TRUE(std::regex_search(notes.texts[i], std::regex("^[0-9A-F]{8}(\n|$)")))
            << notes.texts[i];
        EXPECT_NE(notes.texts[i].substr(0, 8), "00000000");
        EXPECT_EQ(notes.icons[i], vx::NotifyIcon::Error);
    }
    // Null buffer and length pointers fail; this comes after the count check, so any notification
    // from it is not counted.
    EXPECT_FALSE(EncryptDecrypt(nullptr, nullptr, "x", true));
}

TEST(Crypt, MissingLegacyModuleFailsWithAClearMessage) {
    vx::test::TempDir emptyModules;
    NotifierCapture notes;
    // Pointing provider loading at an empty folder makes the cipher unavailable. Passing ""
    // afterwards restores the default loading.
    vx::ReloadCryptoProvidersForTesting(emptyModules.path().string());
    bool ok = true;
    const Bytes data = Crypt(Sequence(3), "q7d4m1x", true, &ok);
    vx::ReloadCryptoProvidersForTesting("");
    EXPECT_FALSE(ok);
    // When the failure is in acquiring the context, the buffer comes back unchanged.
    EXPECT_EQ(data, Sequence(3)); // untouched
    ASSERT_EQ(notes.captions.size(), 1u);
    EXPECT_EQ(notes.captions[0], "CryptAcquireContext(1)");
    EXPECT_NE(notes.texts[0].find("legacy"), std::string::npos) << notes.texts[0];

    Crypt(Sequence(3), "q7d4m1x", true, &ok);
    EXPECT_TRUE(ok) << "providers load again from OpenSSL's own folder";
}

TEST(Crypt, CallsFromSeveralThreadsAgree) {
    // The expected result is computed once on the main thread. Each of 4 threads does 100 round
    // trips and counts mismatches in its own slot.
    const Bytes expected = Crypt(Sequence(100), "q7d4m1x", true);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                bool ok = false;
                const Bytes cipher = Crypt(Sequence(100), "q7d4m1x", true, &ok);
                mismatches[t] +=
                    (ok && cipher == expected && Crypt(cipher, "q7d4m1x", false) == Sequence(100))
                        ? 0
                        : 1;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(FileCrypt, EncryptsWholeFilesAndTouchesNothingOnFailure) {
    vx::test::TempDir dir;
    NotifierCapture notes;
    const auto empty = dir.path() / "empty";
    const auto coded = dir.path() / "coded";
    const auto back = dir.path() / "back";
    vx::test::WriteFileBytes(empty, "");
    ASSERT_TRUE(FileEncryptDecrypt(empty.c_str(), coded.c_str(), "q7d4m1x", true));
    // An empty file encrypts to one 8-byte pad block.
    EXPECT_EQ(vx::test::ReadFileBytes(coded).size(), 8u);
    ASSERT_TRUE(FileEncryptDecrypt(coded.c_str(), back.c_str(), "q7d4m1x", false));
    EXPECT_EQ(vx::test::ReadFileBytes(back), "");

    // Multi-byte UTF-8 text, CRLF and 5000 zero bytes check that whole files pass through byte for
    // byte.
    const std::string text = "Zażółć gęślą jaźń\r\n" + std::string(5000, '\0') + "end";
    const auto source = dir.path() / "source";
    vx::test::WriteFileBytes(source, text);
    ASSERT_TRUE(FileEncryptDecrypt(source.c_str(), coded.c_str(), "pin", true));
    EXPECT_EQ(vx::test::ReadFileBytes(coded).size(), 8 * (text.size() / 8 + 1));
    ASSERT_TRUE(FileEncryptDecrypt(coded.c_str(), back.c_str(), "pin", false));
    EXPECT_EQ(vx::test::ReadFileBytes(back), text);

    // Wrong pass phrase: the existing destination stays as it was.
    EXPECT_FALSE(FileEncryptDecrypt(coded.c_str(), back.c_str(), "nip", false));
    EXPECT_EQ(vx::test::ReadFileBytes(back), text);

    const auto nothing = dir.path() / "nothing";
    // A missing source and a folder used as the source both fail without creating the destination.
    EXPECT_FALSE(FileEncryptDecrypt((dir.path() / "missing").c_str(), nothing.c_str(), "x", true));
    EXPECT_FALSE(std::filesystem::exists(nothing));
    EXPECT_FALSE(FileEncryptDecrypt(dir.path().c_str(), nothing.c_str(), "x", true));
    EXPECT_FALSE(std::filesystem::exists(nothing));
    // Only the wrong pass phrase notified; the two source failures added no notification.
    EXPECT_EQ(notes.captions, std::vector<std::string>{"CryptDecrypt()"});
}

} // namespace
