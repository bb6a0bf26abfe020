#include "engine/channel/channel_host.h"
#include "engine/channel/display_format.h"
#include "engine/channel/watchdog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vx::DisplayLineTexts;
using vx::DisplayTxtTexts;

std::vector<std::string> Lines(std::string_view prefix, const std::string& bytes, bool hex) {
    return DisplayTxtTexts(prefix, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                           hex);
}

TEST(DisplayFormat, LongHexBlockGoesOnInLinesOfNinety) {
    std::string block;
    for (int i = 0; i < 200; ++i) {
        block += static_cast<char>(i);
    }
    const auto lines = Lines(vx::kTxPrefix, block, true);
    // 200 bytes are 600 characters: 90 on the first line, then six of at most 90.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], std::string(vx::kTxPrefix) +
                            "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 "
                            "16 17 18 19 1A 1B 1C 1D ");
    EXPECT_EQ(lines[1].substr(0, 9), "      1E ");
    EXPECT_EQ(lines[1].size(), 6u + 90u);
    EXPECT_EQ(lines[6], "      " + std::string("B4 B5 B6 B7 B8 B9 BA BB BC BD BE BF C0 C1 C2 "
                                               "C3 C4 C5 C6 C7 "));
}

TEST(DisplayFormat, TextModeRules) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // Split at every carriage return; line feeds are not shown.
        {"\r\nOK\r\n", {"«     OK"}},
        {"AT+CSQ\r\r\n+CSQ: 17,0\r\n\r\nOK\r\n", {"«     AT+CSQ", "«     +CSQ: 17,0", "«     OK"}},
        // The PIN is never shown.
        {"AT+CPIN=1234\r", {"«     AT+CPIN=****"}},
        {"+CPIN: SIM PIN 2\r\n", {"«     +CPIN: SIM PIN *"}},
        // Control bytes count as dots after the text; pieces shorter than two bytes vanish.
        {std::string("AB\x01\x02", 4), {"«     AB.."}},
        {"x\rVD:(12)\r", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lines(vx::kRxPrefix, c.bytes, false), c.lines) << c.bytes;
    }
    // Hex mode keeps the carriage returns in one line.
    EXPECT_EQ(Lines(vx::kRxPrefix, "OK\r", true), std::vector<std::string>{"«     4F 4B 0D "});
}

TEST(DisplayFormat, HighBytesAreWholeCharacters) {
    std::string block = "Za\xB3\xF3g";
    const auto lines =
        DisplayLineTexts("", reinterpret_cast<const uint8_t*>(block.data()), block.size(), false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Za\xC2\xB3\xC3\xB3g..");
}

TEST(Watchdog, ReportsAThreadThatStoppedRefreshing) {
    vx::ChannelWatch watch;
    vx::Watchdog watchdog(watch);
    for (int entry = 0; entry < vx::Watchdog::kEntries; ++entry) {
        watchdog.SetWatched(entry, entry != 1 && entry != 2);
    }
    // Ticks until each entry is first reported while nothing refreshes: the start count
    // (-45) gives every thread time to come up.
    std::vector<int> firstReport(vx::Watchdog::kEntries, -1);
    for (int tick = 1; tick <= 200; ++tick) {
        watch.XmtAlive = 0;
        watch.RcvAlive = 1; // the receive thread keeps running
        for (int entry : watchdog.Tick()) {
            if (firstReport[size_t(entry)] < 0) {
                firstReport[size_t(entry)] = tick;
            }
        }
    }
    EXPECT_EQ(firstReport[0], 45 + 46); // 20000 ms: more than 45 ticks
    EXPECT_EQ(firstReport[1], -1);      // no modem thread, not watched
    EXPECT_EQ(firstReport[2], -1);
    EXPECT_EQ(firstReport[3], 45 + 12); // 5000 ms: more than 11 ticks
    EXPECT_EQ(firstReport[4], -1);
    EXPECT_EQ(watch.RcvAlive, 0);

    // After a report every count starts again from the start value.
    watchdog.Restart();
    int again = 0;
    while (watchdog.Tick().empty()) {
        ++again;
    }
    EXPECT_EQ(again + 1, 45 + 12);
}

} // namespace
