/*
 * Tests the log service. SetLogFiles names three files (event log, error log and received data),
 * and the global Log, Error and RxData calls each append CR LF-terminated lines to their file.
 * Lines reads a file back and fails if the last line has no ending. The fixture points all three
 * files into a temp folder and clears the paths afterwards, so later tests log nothing.
 */
#include "common/services/log.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each field is range-checked, so a month 13 or an hour 24 fails the match.
const std::string kDate = R"(\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01]))";
const std::string kTime = R"(([01]\d|2[0-3]):[0-5]\d:[0-5]\d)";

std::vector<std::string> Lines(const fs::path& file) {
    const std::string bytes = vx::test::ReadFileBytes(file);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(bytes.substr(start, end - start));
    }
    // Bytes left after the last CR LF mean an unterminated line.
    EXPECT_EQ(start, bytes.size()) << "every line ends in CR LF";
    return lines;
}

class LogTest : public testing::Test {
protected:
    LogTest() { vx::SetLogFiles(log.string(), error.string(), rxData.string()); }
    // Empty paths turn logging off, as EmptyPathsWriteNothing checks.
    ~LogTest() override { vx::SetLogFiles("", "", ""); }

    vx::test::TempDir dir;
    fs::path log = dir.path() / "Log.Txt";
    fs::path error = dir.path() / "Error.Txt";
    fs::path rxData = dir.path() / "RxData.Txt";
};

TEST_F(LogTest, EventLineCarriesDateTimeMillisecondsAndSignedCode) {
    // The code is printed as the hex of its value widened with its sign. A code that is not
    // negative shows 4 digits, while a negative one shows 8: -1 gives FFFFFFFF and 0x8000 gives
    // FFFF8000.
    const std::pair<int16_t, const char*> cases[] = {
        {0x1A2B, "1A2B"},
        {0, "0000"},
        {0x7FFF, "7FFF"},
        {-1, "FFFFFFFF"},
        {static_cast<int16_t>(0x8000), "FFFF8000"},
        {0x00AB, "00AB"},
    };
    for (const auto& [code, hex] : cases) {
        Log(code, "Połączenie nawiązane");
    }
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Two spaces separate milliseconds, code and text, and the UTF-8 text must come out
        // unchanged.
        const std::regex pattern("^" + kDate + " " + kTime + R"(:\d{3}  )" + cases[i].second +
                                 "  Połączenie nawiązane$");
        EXPECT_TRUE(std::regex_match(lines[i], pattern)) << lines[i];
    }
    EXPECT_FALSE(fs::exists(error));
}

TEST_F(LogTest, NewFileLeavesOnlyThatLine) {
    Log(1, "old");
    Log(2, "older");
    // A true third argument starts the file anew, dropping the earlier lines.
    Log(0, "TFrmPrg::FormCreate()", true);
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("  0000  TFrmPrg::FormCreate()"), std::string::npos);
}

TEST_F(LogTest, ErrorLineAlignsThePlaceAndCutsTheMessage) {
    std::string polish;
    for (int i = 0; i < 200; ++i) {
        polish += "ż";
    }
    std::string polish150;
    for (int i = 0; i < 150; ++i) {
        polish150 += "ż";
    }
    struct Case {
        const char* place;
        std::string message;
        std::vector<const char*> extras;
        std::string expectedTail; // after "<date> <time> "
    };
    // The place is right-aligned in 20 columns, so "Log()" (5 characters) gets 15 spaces, and a
    // longer place is not cut. The message ends at its first CR or LF and keeps at most 150
    // characters: 150 "ż" are 300 bytes. Null extras are skipped, other extras follow after "; ",
    // and a null place counts as empty.
    const Case cases[] = {
        {"Log()", "INVALID_HANDLE_VALUE", {}, "               Log(): INVALID_HANDLE_VALUE"},
        {"Wylogowanie z GSM",
         "first\r\nsecond",
         {nullptr, "b", nullptr, "d"},
         "   Wylogowanie z GSM: first; b; d"},
        {"Łączenie", "x\nlinefeed too", {"a"}, "            Łączenie: x; a"},
        {"A place longer than twenty",
         std::string(300, 'm'),
         {"1", "2", "3", "4"},
         "A place longer than twenty: " + std::string(150, 'm') + "; 1; 2; 3; 4"},
        {"p", polish, {}, std::string(19, ' ') + "p: " + polish150},
        {nullptr, "", {}, std::string(20, ' ') + ": "},
    };
    for (const auto& c : cases) {
        std::vector<const char*> extras = c.extras;
        // Padding with nullptr passes exactly four extras for every row.
        extras.resize(4, nullptr);
        Error(c.place, c.message.c_str(), extras[0], extras[1], extras[2], extras[3]);
    }
    const auto lines = Lines(error);
    ASSERT_EQ(lines.size(), std::size(cases));
    const std::regex stamp("^" + kDate + " " + kTime + " ");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(lines[i], match, stamp)) << lines[i];
        EXPECT_EQ(lines[i].substr(match.length()), cases[i].expectedTail);
    }
}

TEST_F(LogTest, RxDataWritesTheTextAsItIs) {
    RxData("+CSQ: 21,0");
    RxData("");
    RxData(nullptr);
    // Null and empty texts both give an empty line.
    EXPECT_EQ(vx::test::ReadFileBytes(rxData), "+CSQ: 21,0\r\n\r\n\r\n");
}

TEST_F(LogTest, EmptyPathsWriteNothing) {
    vx::SetLogFiles("", "", "");
    Log(1, "x");
    Error("p", "m");
    RxData("r");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(LogTest, MissingFolderIsCreatedAndUnopenableFilesAreReported) {
    const fs::path nested = dir.path() / "new" / "folder" / "Log.Txt";
    // Missing parent folders are expected to be created on the first write.
    vx::SetLogFiles(nested.string(), error.string(), rxData.string());
    Log(5, "created");
    EXPECT_EQ(Lines(nested).size(), 1u);

    // Paths that are folders cannot be opened: one error line each, nothing else.
    vx::SetLogFiles(dir.path().string(), error.string(), dir.path().string());
    Log(5, "lost");
    RxData("lost");
    const auto lines = Lines(error);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("               Log(): INVALID_HANDLE_VALUE"), std::string::npos);
    EXPECT_NE(lines[1].find("            RxData(): INVALID_HANDLE_VALUE"), std::string::npos);

    // No error file either: silently dropped.
    vx::SetLogFiles(dir.path().string(), "", "");
    Log(5, "lost");
    EXPECT_EQ(Lines(error).size(), 2u);
}

TEST_F(LogTest, LinesFromManyThreadsStayWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // 4 threads write 50 lines each, 200 per file; the 200-character payload makes any mixing
        // inside a line fail the regex.
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                std::ostringstream text;
                text << "thread " << t << " line " << i << " " << std::string(200, 'x');
                Log(static_cast<int16_t>(t), text.str().c_str());
                RxData(text.str().c_str());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::regex logLine("^" + kDate + " " + kTime +
                             R"(:\d{3}  000[0-3]  thread [0-3] line \d+ x{200}$)");
    const auto logLines = Lines(log);
    ASSERT_EQ(logLines.size(), 200u);
    for (const auto& line : logLines) {
        EXPECT_TRUE(std::regex_match(line, logLine)) << line;
    }
    EXPECT_EQ(Lines(rxData).size(), 200u);
}

} // namespace
