/*
 * Checks the modem engine's helpers one by one, with no modem attached. It covers which answer
 * texts end an AT command for each answer set, how a +CSQ signal value is read, and how a
 * CommandExchange counts polls, gathers fed bytes and takes an RS frame's payload. It also covers
 * how script files become lines and then commands with the APN filled in, the dial rules and
 * commands, the sound player's one-time failure message, and the loading of Polish or
 * chosen-language texts. Each test builds its own exchange or input, so only the environment
 * variables set and cleared by the text test pass between tests.
 */
#include "common/framing/rtu.h"
#include "engine/modem/answer_sets.h"
#include "engine/modem/call_commands.h"
#include "engine/modem/command_exchange.h"
#include "engine/modem/init_script.h"
#include "engine/modem/modem_texts.h"
#include "engine/modem/sound_player.h"

#include "tests/support/temp_home.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <cstdlib>

#include <optional>
#include <string>

namespace {

using vx::AnswerSet;
using vx::CommandExchange;

// Each answer set ends on its own texts. +CPIN: READY ends a PIN query but not a default command,
// RING does not end a call attempt, and OK ends neither the Any set nor the RsFrame set.
TEST(ModemAnswers, TextSetsAndSignalValues) {
    const struct {
        std::string answer;
        AnswerSet set;
        bool complete;
    } sets[] = {
        {"\r\nOK\r\n", AnswerSet::Default, true},
        {"\r\n+CME ERROR: 16\r\n", AnswerSet::Default, true},
        {"\r\n+CPIN: READY\r\n", AnswerSet::Default, false},
        {"\r\n+CPIN: READY\r\n", AnswerSet::PinQuery, true},
        {"\r\nSIM PIN\r\n", AnswerSet::PinQuery, true},
        {"\r\nBUSY\r\n", AnswerSet::Call, true},
        {"\r\nCONNECT 9600\r\n", AnswerSet::Call, true},
        {"\r\nRING\r\n", AnswerSet::Call, false},
        {"\r\nOK\r\n", AnswerSet::Any, false},
        {"\r\nOK\r\n", AnswerSet::RsFrame, false},
    };
    for (const auto& c : sets) {
        EXPECT_EQ(vx::HasAnswerText(c.answer, c.set), c.complete) << c.answer;
    }
    // The expected values need two digits after the colon: 9 and 1 fail, 00 and 12 pass. They
    // reject 99 and 100, need the plus sign, fail when a line break splits the value, and take 17
    // from a longer answer that also holds OK.
    const struct {
        std::string answer;
        std::optional<int> value;
    } signal[] = {
        {"\r\n+CSQ: 17,99\r\n\r\nOK\r\n", 17},
        {"+CSQ: 31,0", 31},
        {"+CSQ:00,0", 0},
        {"+CSQ: 9,99", std::nullopt},
        {"+CSQ: 99,99", std::nullopt},
        {"+CSQ: 100,0", std::nullopt},
        {"+CSQ:\r\n17", std::nullopt},
        {"+CSQ: 1", std::nullopt},
        {"+CSQ: 12", 12},
        {"CSQ: 17,99", std::nullopt},
    };
    for (const auto& c : signal) {
        EXPECT_EQ(vx::CsqValue(c.answer), c.value) << c.answer;
    }
}

// The limit is units times 4.5 times the multiplier, rounded up. 5 units give 22.5, so 23 polls; 5
// units at multiplier 15 give 337.5, so 338; 1 unit gives 4.5, so 5. A wait that runs out with no
// answer leaves Result at 0.
TEST(ModemExchange, PollLimitIsUnitsTimesFourAndAHalfTimesMultiplier) {
    const struct {
        int units, multiplier, polls;
    } cases[] = {{5, 1, 23}, {2, 1, 9}, {20, 1, 90}, {90, 1, 405}, {5, 15, 338}, {1, 1, 5}};
    for (const auto& c : cases) {
        CommandExchange e;
        e.Start(AnswerSet::Default, c.units, c.multiplier);
        while (e.MayPoll()) {
            e.Polled();
        }
        EXPECT_EQ(e.Polls(), c.polls) << c.units << "x" << c.multiplier;
        EXPECT_EQ(e.Result(), 0);
    }
    // A re-initialisation request cuts a running wait to one unit.
    CommandExchange e;
    e.Start(AnswerSet::Default, 20, 1);
    for (int i = 0; i < 3; ++i) {
        e.Polled();
    }
    // After three of the 90 allowed polls, the limit falls to that of one unit. That is 5 polls
    // counted from the start, so only two more are taken.
    e.DropToOneUnit();
    while (e.MayPoll()) {
        e.Polled();
    }
    EXPECT_EQ(e.Polls(), 5);
}

TEST(ModemExchange, CompletesOnSplitTextsAndBoundsTheAnswer) {
    TOrv_RTU rtu;
    CommandExchange e;
    e.Start(AnswerSet::Default, 5, 1);
    // While the answer is incomplete, Result is minus the bytes gathered so far. This chunk is 18
    // bytes, so -18; the closing K and CR LF add 3, complete the answer, give 21 and end polling.
    EXPECT_FALSE(e.Feed("\r\n+CSQ: 17,99\r\n\r\nO", rtu));
    EXPECT_EQ(e.Result(), -18);
    EXPECT_TRUE(e.Feed("K\r\n", rtu));
    EXPECT_EQ(e.Result(), 21);
    EXPECT_FALSE(e.MayPoll());

    e.Start(AnswerSet::Any, 5, 1);
    // The Any set completes on the first byte received, whatever it is.
    EXPECT_TRUE(e.Feed("x", rtu));

    // An answer that would reach the buffer is complete as it stands, never longer.
    e.Start(AnswerSet::Default, 5, 1);
    // 4000 bytes fit, but the next 96 would reach the buffer. They are not added, and the exchange
    // completes with the 4000 bytes it already holds.
    EXPECT_FALSE(e.Feed(std::string(4000, 'a'), rtu));
    EXPECT_TRUE(e.Feed(std::string(96, 'b'), rtu));
    EXPECT_EQ(e.Result(), 4000);
    EXPECT_EQ(e.Answer(), std::string(4000, 'a'));
}

TEST(ModemExchange, RsFrameAnswerIsThePayloadOfOneWholeFrame) {
    TOrv_RTU rtu;
    CommandExchange e;
    // Payload 71 01 0E: frame 7C 27 01 00 03 71 01 0E 9D D8, after some line noise.
    const std::string frame("|\x27\x01\x00\x03\x71\x01\x0E\x9D\xD8", 10);
    // The frame arrives split after its fourth byte, behind bytes that belong to no frame. The
    // exchange stays open until the rest arrives, then keeps only the 3-byte payload as Answer and
    // Result.
    e.Start(AnswerSet::RsFrame, 2, 1);
    EXPECT_FALSE(e.Feed("noise" + frame.substr(0, 4), rtu));
    EXPECT_TRUE(e.Feed(frame.substr(4), rtu));
    EXPECT_EQ(e.Answer(), std::string("\x71\x01\x0E", 3));
    EXPECT_EQ(e.Result(), 3);

    // A checksum mismatch completes with nothing: no reply.
    std::string bad = frame;
    // Only the last byte changes, so the frame is whole but fails its check. The exchange still
    // completes, with Result 0.
    bad.back() = '\x00';
    e.Start(AnswerSet::RsFrame, 2, 1);
    EXPECT_TRUE(e.Feed(bad, rtu));
    EXPECT_EQ(e.Result(), 0);

    // A long frame of escaped bytes never outgrows the reply buffer, and a frame behind it
    // is still found.
    e.Start(AnswerSet::RsFrame, 2, 1);
    // The opening bytes start a frame that the next 5000 escaped bytes, fed 1000 at a time, never
    // finish. Each feed stays incomplete with the answer no larger than kBuffer, and the valid
    // frame fed afterwards still completes with its 3-byte payload.
    EXPECT_FALSE(e.Feed(std::string("|\x27\x01\x0F\x00", 5), rtu));
    std::string escaped;
    for (int i = 0; i < 500; ++i) {
        escaped += "^z";
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(e.Feed(escaped, rtu));
        EXPECT_LE(e.Answer().size(), CommandExchange::kBuffer);
    }
    EXPECT_TRUE(e.Feed(frame, rtu));
    EXPECT_EQ(e.Result(), 3);
}

TEST(ModemScript, LinesOffsetsAndApnSubstitution) {
    const std::string file = "ATE0\r\n\r\nAT+CGDCONT=1,\"IP\",\"APNNAME\"\r\nAT+CMEE=1\r\nATI";
    const auto lines = vx::ScriptLines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].pos, 0u);
    EXPECT_EQ(lines[1].pos, 8u);
    EXPECT_EQ(lines[1].text, "AT+CGDCONT=1,\"IP\",\"APNNAME\"");
    EXPECT_EQ(lines[2].pos, 37u);
    EXPECT_TRUE(vx::IsPacketScript(file));
    EXPECT_FALSE(vx::IsPacketScript("AT+CREG=1\r\n"));

    // The APN placeholder or an empty APN field is replaced by the given APN, and any fields after
    // it are dropped. A fixed APN, and the placeholder in any other command, stay as written.
    // Every command gets a closing CR.
    const struct {
        std::string line;
        std::string command;
    } cases[] = {
        {"AT+CGDCONT=1,\"IP\",\"APNNAME\"", "AT+CGDCONT=1,\"IP\",\"apn.x\"\r"},
        {"AT+CGDCONT=1,\"IP\",\"APNNAME\",\"0.0.0.0\",0,0", "AT+CGDCONT=1,\"IP\",\"apn.x\"\r"},
        {"AT+CGDCONT=1,\"IP\",\"\"", "AT+CGDCONT=1,\"IP\",\"apn.x\"\r"},
        {"AT+CGDCONT=1,\"IP\",\"fixed\"", "AT+CGDCONT=1,\"IP\",\"fixed\"\r"},
        {"AT+CSCA=\"APNNAME\"", "AT+CSCA=\"APNNAME\"\r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vx::ScriptCommand(c.line, "apn.x"), c.command) << c.line;
    }
    // AT+CGATT gets 20 wait units; AT+CREG gets 5.
    EXPECT_EQ(vx::ScriptUnits("AT+CGATT=1"), 20);
    EXPECT_EQ(vx::ScriptUnits("AT+CREG=1"), 5);
    // A line longer than a transmit record is refused, not cut.
    EXPECT_TRUE(vx::ScriptCommand(std::string(4094, 'A'), "").has_value());
    EXPECT_FALSE(vx::ScriptCommand(std::string(4095, 'A'), "").has_value());
    EXPECT_FALSE(
        vx::ScriptCommand("AT+CGDCONT=1,\"IP\",\"APNNAME\"", std::string(4080, 'a')).has_value());
}

// For data the cases accept a plus and 11 digits but not 10; for voice they accept 10 but not 9. A
// leading zero and an empty number are refused. MayDial judges the number together with the
// command built for it.
TEST(ModemCalls, DialRulesAndCommands) {
    const struct {
        std::string number;
        bool voice;
        bool dialled;
    } cases[] = {
        {"+48601234567", false, true}, {"+4860123456", false, false},  {"+4860123456", true, true},
        {"+486012345", true, false},   {"048601234567", false, false}, {"", true, false},
    };
    for (const auto& c : cases) {
        const std::string command = vx::DialCommand(c.number, c.voice);
        EXPECT_EQ(vx::MayDial(c.number, command), c.dialled) << c.number << " " << c.voice;
    }
    EXPECT_EQ(vx::DialCommand("+48601234567", true), "ATD+48601234567;\r");
    // The 16-byte field has no terminating zero, and its trailing spaces are trimmed off.
    const char field[16] = {'+', '4', '8', '6', '0', '1', '2', '3',
                            '4', '5', '6', '7', ' ', ' ', ' ', ' '};
    EXPECT_EQ(vx::NumberField(field), "+48601234567");
    EXPECT_EQ(vx::PacketDialCommand(""), "");
    // A command already starting with lower-case atd is sent as given; anything else gets ATD in
    // front. An empty command stays empty.
    EXPECT_EQ(vx::PacketDialCommand("atd*99#"), "atd*99#\r");
    EXPECT_EQ(vx::PacketDialCommand("*99***1#"), "ATD*99***1#\r");
    EXPECT_EQ(vx::AnimatedStatus("Inicjacja modemu", 1), "Inicjacja modemu   .  ");
    // 31 characters, Polish letters counted as one each.
    EXPECT_EQ(vx::AnimatedStatus("Oczekiwanie na rejestrację", 3),
              "Oczekiwanie na rejestrację     ");
}

// An empty path fails without a message. A missing file reports a failure once, and the same path
// tried again fails silently, so the player keeps that state between calls.
TEST(ModemSounds, WithoutAPlayableFileItIsSilentAndSaysSoOnce) {
    vx::SoundPlayer player;
    std::string failure;
    EXPECT_FALSE(player.Play("", &failure));
    EXPECT_EQ(failure, "");
    const std::string missing = "/nonexistent/sound.wav";
    EXPECT_FALSE(player.Play(missing, &failure));
    EXPECT_NE(failure, "");
    failure.clear();
    EXPECT_FALSE(player.Play(missing, &failure));
    EXPECT_EQ(failure, "");
}

TEST(ModemTexts, PolishDefaultsAndTheChosenLanguage) {
    const vx::test::TempHome home;
    const vx::test::TempDir none;
    setenv("VX_LANG_DIR", none.path().c_str(), 1);
    // An empty language folder gives the built-in Polish texts, and an unknown key comes back as
    // itself. Calling Load again later picks up the changed environment.
    vx::ModemTexts texts;
    texts.Load();
    EXPECT_EQ(texts.Text("INF_16"), "WYłĄCZYĆ MODEM!");
    EXPECT_EQ(texts.Text("INF_99"), "INF_99");

    // A copy of the shipped file: reading a language file must never change the source tree.
    const vx::test::TempDir shipped;
    std::filesystem::copy_file(vx::test::SourceDir() / "data" / "VXdll.VXl",
                               shipped.path() / "VXdll.VXl");
    setenv("VX_LANG_DIR", shipped.path().c_str(), 1);
    // LC_ALL selects English from the copied file. Both variables are removed at the end, so later
    // tests in the process see neither.
    setenv("LC_ALL", "en_GB.UTF-8", 1);
    texts.Load();
    EXPECT_EQ(texts.Text("INF_19"), "In the GSM network");
    unsetenv("LC_ALL");
    unsetenv("VX_LANG_DIR");
}

} // namespace
