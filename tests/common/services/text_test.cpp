/*
 * Tests the UTF-8 helpers, which cut by characters, copy into a byte-limited buffer, validate, and
 * fall back to Windows-1250 with a round trip. Also tests the notifier, which prints one stderr
 * line unless a callback set with SetNotifier takes the message.
 */
#include "common/platform/notifier.h"
#include "common/platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CutCase {
    const char* text;
    std::size_t maxChars;
    const char* expected;
};

TEST(Utf8, CutKeepsWholeCharacters) {
    // Cuts count characters, not bytes. A stray byte counts as one character, and so does the
    // first byte of a truncated sequence.
    const CutCase cases[] = {
        {"zażółć gęślą jaźń", 5, "zażół"},
        {"ąęć", 2, "ąę"},                   // 2-byte characters at the cut
        {"a€b", 2, "a€"},                   // 3-byte
        {"x\U0001F600y", 2, "x\U0001F600"}, // 4-byte
        {"abc", 10, "abc"},
        {"abc", 0, ""},
        {"\xFF\xFE"
         "a",
         2, "\xFF\xFE"},         // stray bytes count as one character each
        {"\xE2\x82", 1, "\xE2"}, // a truncated sequence is not taken as a whole
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vx::Utf8Cut(c.text, c.maxChars), c.expected) << c.text << " / " << c.maxChars;
        // The result must hold exactly min(maxChars, length) characters, so a cut can neither drop
        // nor add one.
        EXPECT_EQ(vx::Utf8Length(c.expected), std::min(c.maxChars, vx::Utf8Length(c.text)))
            << c.text;
    }
}

TEST(Utf8, CopyCharsNeverSplitsACharacterAtTheByteLimit) {
    struct Case {
        std::size_t destSize;
        std::size_t maxChars;
        std::string src;
        std::string expected;
    };
    // destSize includes the zero. Size 4 leaves 3 bytes: "ą" takes 2, and "ę" would need 2 more.
    // "a" plus a 4-byte character needs 5 bytes plus the zero, hence size 6.
    const Case cases[] = {
        {4, 10, "ąęć", "ą"}, // ę would need bytes 3-4 plus the zero
        {5, 10, "ąęć", "ąę"},
        {5, 1, "ąęć", "ą"}, // character limit first
        {4, 10, "a€", "a"}, // 3-byte character does not fit
        {6, 10, "a\U0001F600", "a\U0001F600"},
        {5, 10, "a\U0001F600", "a"},
        {1, 10, "abc", ""},
        {48, 47, std::string(60, 'x'), std::string(47, 'x')},
    };
    for (const auto& c : cases) {
        // Filling with '#' makes a missing terminator show in the string read back.
        std::vector<char> dest(c.destSize, '#');
        const std::size_t copied = vx::Utf8CopyChars(dest.data(), dest.size(), c.src, c.maxChars);
        EXPECT_EQ(std::string(dest.data()), c.expected) << c.src << " into " << c.destSize;
        // The returned count is the bytes copied, without the zero.
        EXPECT_EQ(copied, c.expected.size());
    }
}

TEST(Utf8, ValidityRejectsMalformedSequences) {
    // The last row is the Windows-1250 form of the first; DecodeFileText relies on such text being
    // rejected.
    const std::pair<std::string, bool> cases[] = {
        {"Zażółć", true},
        {"\U0001F600\U0010FFFF", true},
        {"", true},
        {"\xC0\xAF", false},         // overlong '/'
        {"\xE0\x80\xAF", false},     // overlong 3-byte
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xE2\x82", false},         // truncated
        {"a\x80", false},            // lone continuation byte
        {"Za\xBF\xF3\xB3\xE6", false},
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(vx::IsValidUtf8(bytes), valid) << bytes;
    }
}

TEST(Utf8, FileTextFallsBackToWindows1250) {
    // Valid UTF-8 comes back unchanged; anything else is decoded whole as Windows-1250.
    EXPECT_EQ(vx::DecodeFileText("Zażółć gęślą jaźń"), "Zażółć gęślą jaźń");
    EXPECT_EQ(vx::DecodeFileText("Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9 ja\x9F\xF1"),
              "Zażółć gęślą jaźń");
    EXPECT_EQ(vx::DecodeFileText("\xA3\xF3"
                                 "d\x9F \x80 \x8C\xAF"),
              "Łódź € ŚŻ");
}

TEST(Utf8, Windows1250RoundTripsEveryByte) {
    std::string all;
    // Each byte from 1 to 255 must become exactly one distinct character for the round trip and
    // the length check to hold.
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string utf8 = vx::Windows1250ToUtf8(all);
    EXPECT_TRUE(vx::IsValidUtf8(utf8));
    EXPECT_EQ(vx::Utf8Length(utf8), all.size());
    EXPECT_EQ(vx::Utf8ToWindows1250(utf8), all);
    EXPECT_EQ(vx::Utf8ToWindows1250("Ąę 日本 \xFF"), "\xA5\xEA ?? ?");
}

TEST(Notifier, DefaultWritesOneLineAndCanBeReplaced) {
    testing::internal::CaptureStderr();
    vx::Notify("CryptDecrypt()", "1C800064\nbad padding", vx::NotifyIcon::Error);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_NE(line.find("CryptDecrypt()"), std::string::npos);
    EXPECT_NE(line.find("1C800064 bad padding"), std::string::npos);
    // The newline inside the text is replaced by a space, so the only '\n' is the final one.
    EXPECT_EQ(line.find('\n'), line.size() - 1);

    std::vector<std::string> seen;
    vx::SetNotifier([&](const std::string& caption, const std::string& text, vx::NotifyIcon icon) {
        seen.push_back(caption + "|" + text + "|" + std::to_string(static_cast<int>(icon)));
    });
    testing::internal::CaptureStderr();
    vx::Notify("A", "b", vx::NotifyIcon::Warning);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The callback fully replaces stderr output; Warning arrives as 1 when converted to int.
    EXPECT_EQ(seen, std::vector<std::string>{"A|b|1"});

    // nullptr brings back the stderr default, and the old callback is no longer called.
    vx::SetNotifier(nullptr);
    testing::internal::CaptureStderr();
    vx::Notify("C", "d", vx::NotifyIcon::Information);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("C: d"), std::string::npos);
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
