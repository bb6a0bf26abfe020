/*
 * Runs the modemsim binary end to end. Each test starts it through ModemSim in a fresh folder,
 * sends AT commands over a raw Terminal on its pty, and checks the replies byte for byte, along
 * with the transcript lines modemsim writes. Command-line options set the simulated network and
 * the fault counts at start, while Act changes them during a test. The timing checks sleep past
 * the configured guard time or delay.
 */
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"
#include "tests/tools/modemsim/modemsim_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include <string>
#include <vector>

namespace {

using vx::test::ModemSim;
using vx::test::Terminal;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Members are built in declaration order: the folder first, then modemsim inside it, then a
// terminal on the slave path modemsim reported. They are torn down in reverse, so the terminal
// closes before modemsim is stopped and the folder is removed.
struct Session {
    vx::test::TempDir dir;
    ModemSim sim;
    Terminal term;
    explicit Session(const std::vector<std::string>& args)
        : sim(dir.path().string(), args), term(sim.SlavePath()) {}
};

TEST(Modemsim, HelpNamesTheDataProgramAndBadOptionsFail) {
    const auto help = vx::test::RunTool(vx::test::ModemSimProgram(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Has(help.out, "--data-cmd CMD")) << help.out;
    EXPECT_TRUE(Has(help.out, "standard input")) << help.out;
    // Unknown options and non-numeric option values both end with exit code 2.
    EXPECT_EQ(vx::test::RunTool(vx::test::ModemSimProgram(), {"--bogus", "1"}).exitCode, 2);
    EXPECT_EQ(vx::test::RunTool(vx::test::ModemSimProgram(), {"--signal", "x"}).exitCode, 2);
}

TEST(Modemsim, AnswersTheCommandSet) {
    Session s({"--signal", "17", "--creg", "5"});
    ASSERT_TRUE(s.sim.Started());
    ASSERT_TRUE(s.term.Open());
    // Echo is on until ATE0.
    EXPECT_EQ(s.term.Command("AT"), "AT\r\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("ATE0"), "ATE0\r\r\nOK\r\n");
    // After ATE0 each answer holds only the result lines, each framed by \r\n. +CSQ reports the
    // --signal 17 with 99, and +CREG? switches its first field from 0 to 1 after AT+CREG=1 while
    // keeping the --creg 5. A 600-character line is rejected with ERROR.
    const struct {
        std::string command;
        std::string answer;
    } cases[] = {
        {"AT", "\r\nOK\r\n"},
        {"AT+CSQ", "\r\n+CSQ: 17,99\r\n\r\nOK\r\n"},
        {"AT+CREG?", "\r\n+CREG: 0,5\r\n\r\nOK\r\n"},
        {"AT+CREG=1", "\r\nOK\r\n"},
        {"AT+CREG?", "\r\n+CREG: 1,5\r\n\r\nOK\r\n"},
        {"AT+CGATT?", "\r\n+CGATT: 0\r\n\r\nOK\r\n"},
        {"AT+CGATT=1", "\r\nOK\r\n"},
        {"AT+CGATT?", "\r\n+CGATT: 1\r\n\r\nOK\r\n"},
        {"AT+CGREG?", "\r\n+CGREG: 0,1\r\n\r\nOK\r\n"},
        {"AT+CGDCONT=1,\"IP\",\"apn.test\"", "\r\nOK\r\n"},
        {"AT+CGDCONT?", "\r\n+CGDCONT: 1,\"IP\",\"apn.test\"\r\n\r\nOK\r\n"},
        {"AT+CSCA=\"+48600000000\"", "\r\nOK\r\n"},
        {"AT+CSCA?", "\r\n+CSCA: \"+48600000000\",145\r\n\r\nOK\r\n"},
        {"AT+CFUN=1,0", "\r\nOK\r\n"},
        {"AT+CMEE=1", "\r\nOK\r\n"},
        {"AT+CMEE?", "\r\n+CMEE: 1\r\n\r\nOK\r\n"},
        {"AT+CGACT=1,1", "\r\nOK\r\n"},
        {"AT+XYZ", "\r\nERROR\r\n"},
        {"ATO", "\r\nNO CARRIER\r\n"},
        {"ATA", "\r\nNO CARRIER\r\n"},
        {std::string(600, 'A'), "\r\nERROR\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s.term.Command(c.command), c.answer) << c.command;
    }
    const std::string log = s.sim.Transcript();
    // In the transcript, " < " precedes a command the modem received and " > " a line it answered.
    EXPECT_TRUE(Has(log, " < AT+CSQ\n")) << log;
    EXPECT_TRUE(Has(log, " > +CSQ: 17,99\n")) << log;
    EXPECT_EQ(s.sim.Stop(), 0);
}

TEST(Modemsim, PinChecksAndLocksAfterThreeWrongOnes) {
    Session s({"--sim", "pin", "--pin", "4321"});
    ASSERT_TRUE(s.term.Open());
    s.term.Command("ATE0");
    EXPECT_EQ(s.term.Command("AT+CPIN?"), "\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("AT+CREG?"), "\r\n+CREG: 0,0\r\n\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("AT+CPIN=1111"), "\r\nERROR\r\n");
    EXPECT_EQ(s.term.Command("AT+CPIN=\"4321\""), "\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("AT+CPIN?"), "\r\n+CPIN: READY\r\n\r\nOK\r\n");
    // Once the PIN reads READY, even the right PIN is refused.
    EXPECT_EQ(s.term.Command("AT+CPIN=4321"), "\r\nERROR\r\n");

    // Act puts the SIM back into the PIN state. Three wrong PINs then move it to SIM PUK, after
    // which the right PIN no longer unlocks it.
    s.sim.Act("sim pin");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.term.Command("AT+CPIN=0000"), "\r\nERROR\r\n");
    }
    EXPECT_EQ(s.term.Command("AT+CPIN?"), "\r\n+CPIN: SIM PUK\r\n\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("AT+CPIN=4321"), "\r\nERROR\r\n");
    EXPECT_TRUE(Has(s.sim.Transcript(), "SIM locked after three wrong PINs"));
}

TEST(Modemsim, DialsVoiceAndDataCallsWithTheSetOutcome) {
    Session s({"--dial-result", "BUSY", "--dial-delay", "300"});
    ASSERT_TRUE(s.term.Open());
    s.term.Command("ATE0");
    // A trailing ';' makes a voice call, which is answered OK despite --dial-result BUSY. Only the
    // data dial gets BUSY, after its 300 ms delay.
    EXPECT_EQ(s.term.Command("ATD+48601234567;"), "\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("ATH"), "\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("ATD+48601234567"), "\r\nBUSY\r\n");
    s.sim.Act("voice-result NO ANSWER");
    EXPECT_EQ(s.term.Command("ATD+48601234567;"), "\r\nNO ANSWER\r\n");
    // A hang-up while dialling aborts the dial: only ATH's OK comes.
    s.sim.Act("dial-result CONNECT 9600");
    // The dial is sent without waiting for a reply, so ATH arrives inside the 300 ms delay. The
    // 800 ms read then shows that no CONNECT follows.
    s.term.Send("ATD+48601234567\r");
    EXPECT_EQ(s.term.Command("ATH"), "\r\nOK\r\n");
    EXPECT_EQ(s.term.ReadUntil("CONNECT", std::chrono::milliseconds(800)), "");
    const std::string log = s.sim.Transcript();
    EXPECT_TRUE(Has(log, "# dialling aborted")) << log;
}

TEST(Modemsim, DataPhaseRunsTheProgramAndEscapesWithGuardTime) {
    Session s({"--data-cmd", "cat", "--guard", "200", "--packet-fail", "1"});
    ASSERT_TRUE(s.term.Open());
    s.term.Command("ATE0");
    // --packet-fail 1 fails the first packet dial with NO CARRIER. The second one connects, and
    // cat echoes the data back.
    EXPECT_EQ(s.term.Command("ATD*99***1#"), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(s.term.Command("ATD*99***1#"), "\r\nCONNECT\r\n");
    s.term.Send("hello\n");
    EXPECT_EQ(s.term.ReadUntil("hello\n"), "hello\n");
    // Pluses inside data are data; guarded ones return to command mode.
    s.term.Send("a+++b\n");
    EXPECT_EQ(s.term.ReadUntil("a+++b\n"), "a+++b\n");
    EXPECT_TRUE(s.sim.WaitTranscript("# data phase *99***1#"));
    // Sleeping 300 ms, longer than the 200 ms --guard, before "+++" makes it an escape. The call
    // stays up, so ATO returns to data mode until ATH ends the call.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.term.Send("+++");
    EXPECT_EQ(s.term.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("AT+CSQ"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("ATO"), "\r\nCONNECT\r\n");
    s.term.Send("again\n");
    EXPECT_EQ(s.term.ReadUntil("again\n"), "again\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    s.term.Send("+++");
    EXPECT_EQ(s.term.ReadUntil("OK\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("ATH"), "\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("ATO"), "\r\nNO CARRIER\r\n");
}

TEST(Modemsim, ProgramEndDropsTheCallAndConfiguredPacketDialConnects) {
    // The data program reads three bytes and prints the dialled number from MODEMSIM_DIALLED. When
    // it ends, the call drops. --packet-dial makes ATD*99# count as a packet dial.
    Session s({"--data-cmd", "head -c 3; echo \" $MODEMSIM_DIALLED\"", "--packet-dial", "ATD*99#"});
    ASSERT_TRUE(s.term.Open());
    s.term.Command("ATE0");
    EXPECT_EQ(s.term.Command("ATD*99#"), "\r\nCONNECT\r\n");
    s.term.Send("xyz");
    EXPECT_EQ(s.term.ReadUntil("NO CARRIER\r\n"), "xyz *99#\n\r\nNO CARRIER\r\n");
    EXPECT_EQ(s.term.Command("AT"), "\r\nOK\r\n");
}

TEST(Modemsim, ActionsRingRegisterAndInjectFaults) {
    Session s({"--at", "0:mute AT+CSQ:1", "--fail", "CGDCONT:2"});
    ASSERT_TRUE(s.term.Open());
    s.term.Command("ATE0");
    s.term.Command("AT+CREG=1");
    // With AT+CREG=1 set, a registration change arrives unsolicited as +CREG: 2.
    s.sim.Act("creg 2");
    EXPECT_EQ(s.term.ReadUntil("+CREG: 2\r\n"), "\r\n+CREG: 2\r\n");
    // A data ring brings RING and the caller line. ATA connects at 9600, and the nocarrier action
    // ends that call.
    s.sim.Act("ring +48601111222 data");
    EXPECT_EQ(s.term.ReadUntil("+CLIP: \"+48601111222\",145\r\n"),
              "\r\nRING\r\n\r\n+CLIP: \"+48601111222\",145\r\n");
    EXPECT_EQ(s.term.Command("ATA"), "\r\nCONNECT 9600\r\n");
    s.sim.Act("nocarrier");
    EXPECT_EQ(s.term.ReadUntil("NO CARRIER\r\n"), "\r\nNO CARRIER\r\n");
    s.sim.Act("ring voice");
    s.term.ReadUntil("RING\r\n");
    EXPECT_EQ(s.term.Command("ATA"), "\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("ATH"), "\r\nOK\r\n");

    // The first +CSQ gets no answer, the next one does; CGDCONT fails twice.
    s.term.Send("AT+CSQ\r");
    // The 500 ms reads prove silence: neither the muted +CSQ reply nor, after the drop action, the
    // OK of the next AT ever arrives.
    EXPECT_EQ(s.term.ReadUntil("OK", std::chrono::milliseconds(500)), "");
    EXPECT_EQ(s.term.Command("AT+CSQ"), "\r\n+CSQ: 20,99\r\n\r\nOK\r\n");
    EXPECT_EQ(s.term.Command("AT+CGDCONT=1,\"IP\",\"a\""), "\r\nERROR\r\n");
    EXPECT_EQ(s.term.Command("AT+CGDCONT=1,\"IP\",\"a\""), "\r\nERROR\r\n");
    EXPECT_EQ(s.term.Command("AT+CGDCONT=1,\"IP\",\"a\""), "\r\nOK\r\n");
    s.sim.Act("drop");
    s.term.Send("AT\r");
    EXPECT_EQ(s.term.ReadUntil("OK", std::chrono::milliseconds(500)), "");
    s.sim.Act("garbage");
    // ReadUntil stops at '~', the last byte of the injected garbage.
    EXPECT_EQ(s.term.ReadUntil("~"), "\xFE\x7F\x01#%~");
    const std::string log = s.sim.Transcript();
    EXPECT_TRUE(Has(log, "# muted")) << log;
    EXPECT_TRUE(Has(log, "# dropped OK")) << log;
}

// Answers are counted from the first one. With echo on, the second AT shows only its echo because
// its OK is dropped, and the third gets the garbage between the echo and the OK.
TEST(Modemsim, DropsAndGarblesAnswersByCount) {
    Session s({"--drop-every", "2", "--garbage-every", "3"});
    ASSERT_TRUE(s.term.Open());
    EXPECT_EQ(s.term.Command("AT"), "AT\r\r\nOK\r\n");
    s.term.Send("AT\r");
    EXPECT_EQ(s.term.ReadUntil("OK", std::chrono::milliseconds(500)), "AT\r");
    EXPECT_EQ(s.term.Command("AT"), "AT\r\xFE\x7F\x01#%~\r\nOK\r\n");
    EXPECT_TRUE(Has(s.sim.Transcript(), "# garbage"));
}

TEST(Modemsim, DelaysAnswersAndLinksTheDevice) {
    vx::test::TempDir dir;
    const std::string link = (dir.path() / "ttyGSM").string();
    {
        // --delay 400 holds each answer back, and the check allows 20 ms of slack. --link exposes
        // the pty under a path inside the folder.
        ModemSim sim(dir.path().string(), {"--delay", "400", "--link", link});
        Terminal term(link);
        ASSERT_TRUE(term.Open());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(term.Command("AT"), "AT\r\r\nOK\r\n");
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(380));
        EXPECT_EQ(sim.Stop(), 0);
    }
    // symlink_status checks the link itself, so even a dangling link left behind after modemsim
    // stopped would fail the check.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

} // namespace
