// The module's replies to every request, on the serial line and on UDP alike.
#include "tests/support/temp_home.h"
#include "tests/tools/vxsim/sim_harness.h"
#include "tools/vxsim/crc16.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vx::test {
namespace {

namespace fs = std::filesystem;

// Each parameterised test below runs once over the pseudo-terminal serial line and once over UDP.
enum class Transport { Serial, Udp };

// SetUp writes this password into the state file, and Access prepares scrambled requests with it.
const std::string kPassword = "abcde";

// Three rows of a program file (line counter, function index, five words).
const char kProgram[] =
    "0x0001 0x0015 0x00000001 0x02020012 0x00000000 0x08000000 0x00000000\r\n"
    "0x0002 0x0006 0x00000001 0x08000000 0x00000064 0x04000001 0x00000000 :Start\r\n"
    "0x0003 0x0003 0x04000001 0x03000001 0x00000000 0x03000001 0x00000000 ;przełącz Q2\r\n";

// Str and Cat build expected replies from text and from concatenated pieces.
Bytes Str(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A row record is 25 bytes: function code 73, the row and the function index as big-endian 16-bit
// values, then five big-endian 32-bit words. The same layout serves as a write request and as a
// read reply.
Bytes RowRecord(uint16_t row, uint16_t function, std::array<uint32_t, 5> words) {
    Bytes record = {0x73, uint8_t(row >> 8), uint8_t(row), uint8_t(function >> 8),
                    uint8_t(function)};
    for (const uint32_t w : words) {
        record.insert(record.end(),
                      {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)});
    }
    return record;
}

// A read request is only the function code and the row: 3 bytes.
Bytes ReadRow(uint16_t row) {
    return {0x73, uint8_t(row >> 8), uint8_t(row)};
}

class VxsimRequests : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        WriteFileBytes(dir.path() / "module.VXp", kProgram);
        WriteFileBytes(dir.path() / "module.state",
                       "password=" + kPassword +
                           "\nconfig_id=3A\nserial=0001A2F3\n"
                           "date=2026-01-15 10:20:30\nprogram=module.VXp\n");
        // The serial link opens the simulator's pseudo-terminal; the UDP link targets the module's
        // random loopback address on the simulator's port.
        sim = std::make_unique<SimProcess>(
            std::vector<std::string>{"--state", (dir.path() / "module.state").string(), "--udp",
                                     "0.0.0.0:0", "--ip", AddressString(module), "--control",
                                     control.string(), "--transcript", transcript.string()});
        ASSERT_TRUE(sim->started()) << sim->startOutput() << sim->Errors();
        if (GetParam() == Transport::Serial) {
            link = std::make_unique<SerialLink>(sim->ptyPath());
        } else {
            link = std::make_unique<UdpLink>(module, sim->udpPort());
        }
    }

    // A missing reply fails the test but returns empty bytes, so the comparison that follows also
    // fails and shows both sides.
    Bytes Ask(const Bytes& request) {
        const auto reply = link->Exchange(request);
        EXPECT_TRUE(reply) << "no reply to " << ::testing::PrintToString(request);
        return reply ? reply->payload : Bytes{};
    }

    // Prepare takes the link, so the scrambling depends on what the module reports. The access
    // request then goes out with 3 padding bytes and must be echoed.
    void Access(const std::string& password = kPassword) {
        ASSERT_TRUE(maker.Prepare(*link, password));
        ASSERT_EQ(Ask(maker.Payload({0x71, 0x00, 0x05}, 3)), (Bytes{0x71, 0x00, 0x05}));
    }

    TempDir dir;
    uint32_t module = RandomLoopback();
    fs::path control = dir.path() / "control";
    fs::path transcript = dir.path() / "transcript";
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Link> link;
    AccessMaker maker;
};

TEST_P(VxsimRequests, FixedRequestsAndErrorReplies) {
    struct Case {
        const char* name;
        Bytes request;
        Bytes reply;
    };
    const Bytes writeRow = RowRecord(0, 1, {0, 0, 0, 0, 0});
    // The too-long access case is the 3 request bytes plus 33 more, 36 in all, one past the 35
    // that the access request allows.
    const std::vector<Case> cases = {
        {"link start", {0x42, 0x63, 0x83, 0x62, 0x63, 0x81, 0x50, 0xCF, 0x63}, {0x01, 0x27}},
        {"break", {0x71, 0x00, 0x80}, {0x71, 0x00, 0x80}},
        {"status", {0x71, 0x01, 0x0E}, {0x71, 0x01, 0x0E, 0x00, 0x00, 0x03}},
        {"serial number", {0x71, 0x01, 0x00}, Cat({0x71, 0x01, 0x00}, Cat(Str("0001A2F3"), {0}))},
        {"configuration id", {0x71, 0x01, 0x02}, {0x71, 0x01, 0x02, 0, 0, '3', 'A', 0}},
        {"configuration date",
         {0x71, 0x01, 0x03},
         Cat({0x71, 0x01, 0x03}, Str("2026-01-15 10:20:30"))},
        {"status with a byte too many", {0x71, 0x01, 0x0E, 0x00}, {0xF1, 0x10}},
        {"break cut short", {0x71, 0x00}, {0xF1, 0x10}},
        {"unknown subfunction", {0x71, 0x02, 0x00}, {0xF1, 0x11}},
        {"unknown function", {0x55, 0x01}, {0xD5, 0x01}},
        {"read row cut short", {0x73, 0x00}, {0xF3, 0x10}},
        {"read row without access", ReadRow(0), {0xF3, 0x60}},
        {"write row without access", writeRow, {0xF3, 0x60}},
        {"access without password bytes", {0x71, 0x00, 0x05}, {0xF1, 0x10}},
        {"access longer than 35", Cat({0x71, 0x00, 0x05}, Bytes(33, 0x11)), {0xF1, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ask(c.request), c.reply);
    }
    // The transcript logs each request as rx and each reply as tx, in spaced hex.
    EXPECT_TRUE(WaitForText(transcript, " rx 71 01 0E\n"));
    EXPECT_TRUE(WaitForText(transcript, " tx 71 01 0E 00 00 03\n"));
}

TEST_P(VxsimRequests, AccessUndoesTheScramblingForEveryLength) {
    ASSERT_TRUE(maker.Prepare(*link, kPassword));
    // With a five-character password the payload is 3 request bytes, 5 password bytes, a
    // terminating zero and the padding: 9 + padding, for padding 0 to 7.
    for (unsigned padding = 0; padding <= 7; ++padding) {
        const Bytes payload = maker.Payload({0x71, 0x00, 0x05}, padding);
        EXPECT_EQ(payload.size(), 9 + padding);
        EXPECT_EQ(Ask(payload), (Bytes{0x71, 0x00, 0x05})) << "L = " << payload.size();
    }
    // A wrong password, or the right one with a non-zero padding byte, is refused and
    // takes the access away.
    AccessMaker wrong;
    ASSERT_TRUE(wrong.Prepare(*link, "abcdf"));
    // A wrong password is refused, and the refusal also takes away the access granted above, as
    // the read request further down shows.
    EXPECT_EQ(Ask(wrong.Payload({0x71, 0x00, 0x05}, 2)), (Bytes{0xF1, 0x15}));
    Bytes padded = maker.Payload({0x71, 0x00, 0x05}, 4);
    // Setting the last padding byte to 1 must fail even with the right password.
    padded.back() = 1;
    EXPECT_EQ(Ask(padded), (Bytes{0xF1, 0x15}));
    EXPECT_EQ(Ask(ReadRow(0)), (Bytes{0xF3, 0x60}));
    // A prefix of the password is not the password.
    AccessMaker shorter;
    ASSERT_TRUE(shorter.Prepare(*link, "abcd"));
    EXPECT_EQ(Ask(shorter.Payload({0x71, 0x00, 0x05}, 0)), (Bytes{0xF1, 0x15}));

    // 32 characters: L is 35 whatever the padding, the terminating zero does not fit.
    const std::string longest = "0123456789abcdefghijklmnopqrstuv";
    // The password is changed through the control socket, so Prepare must run again for it.
    ASSERT_EQ(Control(control, "set password=" + longest), "ok");
    ASSERT_TRUE(maker.Prepare(*link, longest));
    for (const unsigned padding : {0U, 7U}) {
        const Bytes payload = maker.Payload({0x71, 0x00, 0x05}, padding);
        EXPECT_EQ(payload.size(), 35U);
        EXPECT_EQ(Ask(payload), (Bytes{0x71, 0x00, 0x05}));
    }
    // This password differs only in its last character.
    ASSERT_TRUE(wrong.Prepare(*link, longest.substr(0, 31) + "w"));
    EXPECT_EQ(Ask(wrong.Payload({0x71, 0x00, 0x05}, 0)), (Bytes{0xF1, 0x15}));
    // A changed identity changes the key: the old scrambling no longer fits.
    ASSERT_EQ(Control(control, "set date=2026-01-16 10:20:30"), "ok");
    // maker still holds the key it prepared before the date change, so its payload is refused.
    EXPECT_EQ(Ask(maker.Payload({0x71, 0x00, 0x05}, 0)), (Bytes{0xF1, 0x15}));
}

TEST_P(VxsimRequests, ReadsRowsWithAccessOnly) {
    Access();
    EXPECT_EQ(Ask(ReadRow(0)), RowRecord(0, 0x15, {0x00000001, 0x02020012, 0, 0x08000000, 0}));
    EXPECT_EQ(Ask(ReadRow(2)), RowRecord(2, 0x03, {0x04000001, 0x03000001, 0, 0x03000001, 0}));
    // Rows past the program read as function FFFF with zero words up to row 1023; row 1024 is out
    // of range.
    EXPECT_EQ(Ask(ReadRow(3)), RowRecord(3, 0xFFFF, {0, 0, 0, 0, 0}));
    EXPECT_EQ(Ask(ReadRow(1023)), RowRecord(1023, 0xFFFF, {0, 0, 0, 0, 0}));
    EXPECT_EQ(Ask(ReadRow(1024)), (Bytes{0xF3, 0x61}));
    // read_lock refuses reads even with access. The break request is still echoed and ends the
    // access, so after unlocking, the read is refused for lack of access.
    ASSERT_EQ(Control(control, "set read_lock=1"), "ok");
    EXPECT_EQ(Ask(ReadRow(0)), (Bytes{0xF3, 0x63}));
    EXPECT_EQ(Ask({0x71, 0x00, 0x80}), (Bytes{0x71, 0x00, 0x80}));
    ASSERT_EQ(Control(control, "set read_lock=0"), "ok");
    EXPECT_EQ(Ask(ReadRow(0)), (Bytes{0xF3, 0x60})) << "break ends the access";
}

TEST_P(VxsimRequests, WrittenProgramReplacesTheOldOneOnlyWhenConfirmed) {
    Access();
    const Bytes row0 = RowRecord(0, 0x10, {0x02000012, 0, 0, 0x03000000, 0});
    const Bytes row1 = RowRecord(1, 0x3F, {1, 2, 3, 4, 5});
    EXPECT_EQ(Ask(maker.Payload({0x71, 0x00, 0x06}, 0)), (Bytes{0xF1, 0x22}))
        << "nothing to confirm";
    // Rows must arrive in order from row 0: a resent row is accepted, a function index of 0x40 is
    // refused where 0x3F is accepted, and row 1024 is out of range.
    EXPECT_EQ(Ask(RowRecord(1, 0x10, {0, 0, 0, 0, 0})), (Bytes{0xF3, 0x61}))
        << "row 1 before row 0";
    EXPECT_EQ(Ask(row0), (Bytes{0x73, 0x00, 0x00}));
    EXPECT_EQ(Ask(row0), (Bytes{0x73, 0x00, 0x00})) << "a resent row is taken again";
    EXPECT_EQ(Ask(RowRecord(1, 0x40, {0, 0, 0, 0, 0})), (Bytes{0xF3, 0x62}));
    EXPECT_EQ(Ask(RowRecord(1024, 0x10, {0, 0, 0, 0, 0})), (Bytes{0xF3, 0x61}));
    EXPECT_EQ(Ask(row1), (Bytes{0x73, 0x00, 0x01}));
    // Skipping row 2 is refused; the closing row whose first word is FFFFFFFF is accepted at row
    // 2.
    EXPECT_EQ(Ask(RowRecord(3, 0xFFFF, {0xFFFFFFFF, 0, 0, 0, 0})), (Bytes{0xF3, 0x22}));
    EXPECT_EQ(Ask(RowRecord(2, 0xFFFF, {0xFFFFFFFF, 0, 0, 0, 0})), (Bytes{0x73, 0x00, 0x02}));
    // Not yet the module's program.
    EXPECT_EQ(Ask({0x71, 0x01, 0x0E}), (Bytes{0x71, 0x01, 0x0E, 0x00, 0x00, 0x03}));
    AccessMaker wrong;
    ASSERT_TRUE(wrong.Prepare(*link, "xyz"));
    // A confirm with a wrong password is refused and does not install the program.
    EXPECT_EQ(Ask(wrong.Payload({0x71, 0x00, 0x06}, 0)), (Bytes{0xF1, 0x15}));
    EXPECT_EQ(Ask(maker.Payload({0x71, 0x00, 0x06}, 5)), (Bytes{0x71, 0x00, 0x06}));
    EXPECT_EQ(Ask(maker.Payload({0x71, 0x00, 0x06}, 5)), (Bytes{0x71, 0x00, 0x06})) << "resent";
    // After confirming, the last byte of the status reply changes from 03 to 02.
    EXPECT_EQ(Ask({0x71, 0x01, 0x0E}), (Bytes{0x71, 0x01, 0x0E, 0x00, 0x00, 0x02}));
    EXPECT_EQ(Ask(ReadRow(1)), (Bytes{0xF3, 0x63})) << "written with lock";
    // The control socket lists a stored row as the function index and five words in hex, even
    // while reads over the link are refused.
    EXPECT_EQ(Control(control, "row 1"), "ok 003F 00000001 00000002 00000003 00000004 00000005");
    EXPECT_EQ(Control(control, "row 2"), "ok FFFF 00000000 00000000 00000000 00000000 00000000");

    // A plain write of an empty program lifts the lock.
    Access();
    // After fresh access, a single FFFF row with zero words and a confirm leave an empty program:
    // the status ends in 00 and row 0 reads back.
    EXPECT_EQ(Ask(RowRecord(0, 0xFFFF, {0, 0, 0, 0, 0})), (Bytes{0x73, 0x00, 0x00}));
    EXPECT_EQ(Ask(maker.Payload({0x71, 0x00, 0x06}, 0)), (Bytes{0x71, 0x00, 0x06}));
    EXPECT_EQ(Ask({0x71, 0x01, 0x0E}), (Bytes{0x71, 0x01, 0x0E, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Ask(ReadRow(0)), RowRecord(0, 0xFFFF, {0, 0, 0, 0, 0}));
}

TEST_P(VxsimRequests, RunStopAndClearCarryThePassword) {
    ASSERT_TRUE(maker.Prepare(*link, kPassword));
    const Bytes run = maker.Payload({0x71, 0x00, 0x07, 0x01}, 6);
    // 4 request bytes + 5 password bytes + terminating zero + 6 padding bytes = 16.
    EXPECT_EQ(run.size(), 16U) << "L + 1";
    EXPECT_EQ(Ask(run), (Bytes{0x71, 0x00, 0x07}));
    // Run sets the fourth status byte to 01; the argument 02 is refused.
    EXPECT_EQ(Ask({0x71, 0x01, 0x0E}), (Bytes{0x71, 0x01, 0x0E, 0x01, 0x00, 0x03}));
    EXPECT_EQ(Ask(maker.Payload({0x71, 0x00, 0x07, 0x02}, 0)), (Bytes{0xF1, 0x03}));
    AccessMaker wrong;
    ASSERT_TRUE(wrong.Prepare(*link, "abcdX"));
    // A stop with the wrong password is refused, and the unchanged status shows the module still
    // running.
    EXPECT_EQ(Ask(wrong.Payload({0x71, 0x00, 0x07, 0x00}, 0)), (Bytes{0xF1, 0x15}));
    EXPECT_EQ(Ask({0x71, 0x01, 0x0E}), (Bytes{0x71, 0x01, 0x0E, 0x01, 0x00, 0x03}));
    EXPECT_EQ(Ask(maker.Payload({0x71, 0x00, 0x07, 0x00}, 0)), (Bytes{0x71, 0x00, 0x07}));
    EXPECT_EQ(Ask({0x71, 0x01, 0x0E}), (Bytes{0x71, 0x01, 0x0E, 0x00, 0x00, 0x03}));

    // The spaces dump is compared before and after, so a refused clear must change nothing.
    const std::string before = Control(control, "spaces");
    EXPECT_EQ(Ask(wrong.Payload({0x71, 0x00, 0x08, 0x44}, 0)), (Bytes{0xF1, 0x15}));
    EXPECT_EQ(Control(control, "spaces"), before);
    EXPECT_EQ(Ask(maker.Payload({0x71, 0x00, 0x08, 0x44}, 1)), (Bytes{0x71, 0x00, 0x08}));
    const std::string after = Control(control, "spaces");
    // After the 44 request, outputs and s_flags show the listed values while registers and m_flags
    // are zero; the 21 request then zeroes the outputs again.
    EXPECT_NE(after.find("outputs=0101,0102,"), std::string::npos) << after;
    EXPECT_NE(after.find("s_flags=0301,0302,"), std::string::npos) << after;
    EXPECT_NE(after.find("registers=0000,0000,"), std::string::npos) << after;
    EXPECT_NE(after.find("m_flags=0000,0000,"), std::string::npos) << after;
    EXPECT_EQ(Ask(maker.Payload({0x71, 0x00, 0x08, 0x21}, 1)), (Bytes{0x71, 0x00, 0x08}));
    EXPECT_NE(Control(control, "spaces").find("outputs=0000,"), std::string::npos);
    // Without password bytes the request is rejected outright.
    EXPECT_EQ(Ask(Bytes{0x71, 0x00, 0x08, 0x01}), (Bytes{0xF1, 0x10})) << "no password bytes";
}

INSTANTIATE_TEST_SUITE_P(Both, VxsimRequests, ::testing::Values(Transport::Serial, Transport::Udp),
                         [](const ::testing::TestParamInfo<Transport>& p) {
                             // Names the instances Serial and Udp in the test output.
                             return p.param == Transport::Serial ? "Serial" : "Udp";
                         });

// The flag of an RS frame says whether it carries the link start.
Bytes FrameWithFlag(const Bytes& payload, uint8_t flag) {
    // Builds the frame by hand so that the flag can be set freely, which BuildRsFrame does not
    // allow. The frame is type 27, the flag, a big-endian length and the payload, followed by a
    // CRC over those bytes starting from FFFF, appended low byte first. The same escaping of 2B,
    // 5E and 7C is then applied.
    Bytes logical = {0x27, flag, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    logical.insert(logical.end(), payload.begin(), payload.end());
    const uint16_t crc = vx::sim::Crc16(logical.data(), logical.size(), 0xFFFF);
    logical.push_back(uint8_t(crc));
    logical.push_back(uint8_t(crc >> 8));
    Bytes frame = {0x7C};
    for (const uint8_t b : logical) {
        if (b == 0x2B || b == 0x5E || b == 0x7C) {
            frame.push_back(0x5E);
            frame.push_back(uint8_t(b ^ 0x20));
        } else {
            frame.push_back(b);
        }
    }
    return frame;
}

TEST(VxsimSerial, LinkStartNeedsFlagZeroAndBrokenFramesGetNoReply) {
    TempDir dir;
    const fs::path transcript = dir.path() / "transcript";
    SimProcess sim({"--no-udp", "--transcript", transcript.string()});
    ASSERT_TRUE(sim.started()) << sim.Errors();
    SerialLink line(sim.ptyPath());
    const Bytes linkStart = {0x42, 0x63, 0x83, 0x62, 0x63, 0x81, 0x50, 0xCF, 0x63};

    // A link start with flag 1 and an ordinary request with flag 0 each get an error reply instead
    // of their normal answer.
    line.SendRaw(FrameWithFlag(linkStart, 1));
    auto reply = line.Receive(kReplyWait);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, (Bytes{0xC2, 0x01}));
    line.SendRaw(FrameWithFlag({0x71, 0x01, 0x0E}, 0));
    reply = line.Receive(kReplyWait);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, (Bytes{0xF1, 0x01}));

    Bytes corrupted = FrameWithFlag({0x71, 0x01, 0x0E}, 1);
    // Index 6 is the second payload byte, so this frame fails its CRC; the transcript shows it as
    // bad, with 01 turned into 41.
    corrupted[6] ^= 0x40;
    line.SendRaw(corrupted);
    // The four-byte fragment is cut off by the next frame's start marker and counts as malformed.
    line.SendRaw(Bytes(corrupted.begin(), corrupted.begin() + 4)); // torn by the next frame
    line.SendRaw(FrameWithFlag(linkStart, 0));
    reply = line.Receive(kReplyWait);
    ASSERT_TRUE(reply);
    // The first reply after the broken frames belongs to the link start, so neither broken frame
    // was answered.
    EXPECT_EQ(reply->payload, (Bytes{0x01, 0x27})) << "no reply to the broken frames";
    EXPECT_TRUE(WaitForText(transcript, " bad 7C 27 01 00 03 71 41 0E"));
    EXPECT_NE(ReadText(transcript).find("# crc"), std::string::npos);
    EXPECT_NE(ReadText(transcript).find("# malformed"), std::string::npos);
}

TEST(VxsimSerial, ReplyToAClientThatLeftIsLostNotLeftForTheNext) {
    TempDir dir;
    const fs::path transcript = dir.path() / "transcript";
    // With a 300 ms delay, the first client closes its line before its reply is due.
    SimProcess sim({"--no-udp", "--delay", "300", "--transcript", transcript.string()});
    ASSERT_TRUE(sim.started()) << sim.Errors();
    {
        SerialLink first(sim.ptyPath());
        first.Send({0x71, 0x01, 0x0E});
        EXPECT_TRUE(WaitForText(transcript, " rx 71 01 0E"));
    }
    // The pending reply is dropped when the line closes, instead of going to the next client.
    EXPECT_TRUE(WaitForText(transcript, " drop 71 01 0E 00 00 00 # line closed"));
    SerialLink second(sim.ptyPath());
    const auto reply = second.Exchange({0x71, 0x01, 0x02});
    ASSERT_TRUE(reply);
    EXPECT_EQ(Bytes(reply->payload.begin(), reply->payload.begin() + 3), (Bytes{0x71, 0x01, 0x02}));
    // Only the id reply arrives; nothing left over from the first client follows within 500 ms.
    EXPECT_FALSE(second.Receive(500ms));
}

TEST(VxsimUdp, ModulesAnswerByTheirOwnAddressAndHeader) {
    TempDir dir;
    const uint32_t first = RandomLoopback();
    uint32_t second = RandomLoopback();
    // Two distinct random loopback addresses, one for each module.
    while (second == first) {
        second = RandomLoopback();
    }
    const fs::path transcript = dir.path() / "transcript";
    // The second module's state file sets only its configuration id.
    WriteFileBytes(dir.path() / "second.state", "config_id=5C\n");
    SimProcess sim({"--no-pty", "--udp", "0.0.0.0:0", "--ip", AddressString(first), "--module",
                    AddressString(second) + "=" + (dir.path() / "second.state").string(),
                    "--transcript", transcript.string()});
    ASSERT_TRUE(sim.started()) << sim.Errors();

    struct Target {
        uint32_t address;
        char digit;
    };
    for (const Target t : {Target{first, 'A'}, Target{second, 'C'}}) {
        UdpLink udp(t.address, sim.udpPort());
        const auto reply = udp.Exchange({0x71, 0x01, 0x02});
        ASSERT_TRUE(reply);
        // Byte 6 of the id reply is the second character of the configuration id: C for 5C, and A
        // for the first module, which has no state file.
        EXPECT_EQ(reply->payload[6], t.digit);
        EXPECT_TRUE(reply->crcOk);
        // The header must come from the module's address, be addressed to the link's local
        // address, echo the request id, and carry kind 1.
        EXPECT_EQ(reply->from, t.address) << "the reply comes from the module's address";
        EXPECT_EQ(reply->header.srcAddr, t.address);
        EXPECT_EQ(reply->header.dstAddr, udp.localAddress());
        EXPECT_EQ(reply->header.id, udp.lastId());
        EXPECT_EQ(reply->header.kind, 1);
    }

    // No module at a third address, and a header with a wrong CRC: no reply.
    uint32_t third = RandomLoopback();
    // A third address with no module behind it.
    while (third == first || third == second) {
        third = RandomLoopback();
    }
    UdpLink nobody(third, sim.udpPort());
    EXPECT_FALSE(nobody.Exchange({0x71, 0x01, 0x02}, 500ms));
    UdpLink udp(first, sim.udpPort());
    vx::sim::UdpHeader header;
    header.dstAddr = first;
    header.id = 7;
    header.kind = 1;
    // A frame with a bad header CRC and a 3-byte datagram both get no reply, and the transcript
    // names the reason for each.
    udp.SendRaw(vx::sim::BuildUdpFrame(header, Bytes{0x71, 0x01, 0x02}, true));
    udp.SendRaw(Bytes{1, 2, 3});
    EXPECT_FALSE(udp.Receive(500ms));
    EXPECT_TRUE(WaitForText(transcript, "# no module"));
    EXPECT_TRUE(WaitForText(transcript, "# crc"));
    EXPECT_TRUE(WaitForText(transcript, "# short"));
}

TEST(VxsimUdp, OwnReplyComingBackIsNoRequest) {
    // The first module answers every address, so only the check of its own datagrams keeps
    // it from answering its own reply (two sockets on one port would play ping-pong).
    TempDir dir;
    const fs::path transcript = dir.path() / "transcript";
    SimProcess sim({"--no-pty", "--udp", "0.0.0.0:0", "--transcript", transcript.string()});
    ASSERT_TRUE(sim.started()) << sim.Errors();
    UdpLink udp(RandomLoopback(), sim.udpPort());
    const auto reply = udp.Exchange({0x71, 0x01, 0x0E});
    ASSERT_TRUE(reply);
    // Sends the module's own reply back to it unchanged, header included.
    udp.SendRaw(vx::sim::BuildUdpFrame(reply->header, reply->payload));
    EXPECT_FALSE(udp.Receive(500ms));
    EXPECT_TRUE(WaitForText(transcript, "# own reply"));
    // The same request again is answered again.
    EXPECT_TRUE(udp.Exchange({0x71, 0x01, 0x0E}));
}

} // namespace
} // namespace vx::test
