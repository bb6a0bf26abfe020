// The whole chain in modem mode: module session -> exchange table -> link thread (PPP) ->
// transmit thread and serial port -> pseudo-terminal -> modemsim's packet-data call ->
// PPP test peer -> vxsim on loopback, with the real modem thread opening and closing the call.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <filesystem>

#include "capture_check.h"
#include "common/services/settings.h"
#include "engine/channel/txrx_wnd.h"
#include "link_host.h"
#include "module_session.h"
#include "tests/engine/modem/modem_channel.h"
#include "tool_process.h"

namespace {

using vx::test::Row;

// Reads Rq through atomic_ref because other threads change the request bits while the test polls
// them.
uint16_t Rq(_F_TxRx_mapping& record) {
    return std::atomic_ref<uint16_t>(record.Rq).load();
}

std::string Sibling(const char* name) {
    // Builds the path beside the running test binary through /proc/self/exe, which exists on
    // Linux.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

TEST(LinkModemChain, ReadsAndWritesAThousandRowsOverTheModemsPacketDataCall) {
    vx::test::TempDir captures;
    const std::string pcap = (captures.path() / "chain.pcap").string();
    const std::string module = vx::test::RandomLoopback();
    // The simulator listens on a random loopback address on port 7110; the test waits up to 20 s
    // for its "ready" line.
    vx::test::ToolProcess sim(Sibling("vxsim"), {"--udp", module + ":7110", "--password", "vxsim"});
    ASSERT_TRUE(sim.WaitForLine("ready", 20000)) << sim.Output();

    // The peer's credentials match the UserPPP and PasswordPPP settings written below; its packets
    // go to the pcap file.
    const std::string peer = Sibling("ppp_peer") + " --user user --password Tajne7 --module " +
                             module + ":7110 --pcap " + pcap;
    vx::test::ModemChannel c(
        {.simArgs = {"--data-cmd", peer, "--guard", "300"},
         .script = "AT+CREG=1\r\nAT+CGDCONT=1,\"IP\",\"APNNAME\"\r\nAT+CGREG=1\r\n",
         .apn = "apn.test",
         .commandAtd = "*99***1#"});
    SET_CODE_KEY("Settings", "UserPPP", "user", vx::kStorePassPhrase);
    SET_CODE_KEY("Settings", "PasswordPPP", "Tajne7", vx::kStorePassPhrase);
    SET_INT_KEY("Settings", "InPPP", 0);
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(vx::test::ModemChannel::WaitFor([&] { return c.Record().PppUp == 1; }, 60000))
        << c.Sim().Transcript();

    // A timer firing every 2 ms keeps processEvents with WaitForMoreEvents from blocking long
    // inside the session's waits.
    QTimer beat;
    beat.start(2);
    vx::test::ModuleSession session(c.Window().Exchange(), vx::test::Address(module), [](int) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    });
    ASSERT_TRUE(session.Access("vxsim"));
    // Each of the 1024 rows is filled with its index's low byte, then headed 0x73, index high
    // byte, index low byte, 0 and index mod 64; for example, row 300 starts 0x73, 0x01, 0x2C, 0,
    // 44.
    std::vector<Row> program(1024);
    for (size_t r = 0; r < program.size(); ++r) {
        program[r].fill(uint8_t(r));
        program[r][0] = 0x73;
        program[r][1] = uint8_t(r >> 8);
        program[r][2] = uint8_t(r);
        program[r][3] = 0;
        program[r][4] = uint8_t(r % 64);
    }
    ASSERT_TRUE(session.WriteRows(program));
    std::vector<Row> read;
    // ReadRows stores each reply at the row index it carries, so the order of replies does not
    // matter for the comparison.
    ASSERT_TRUE(session.ReadRows(1024, read));
    EXPECT_EQ(read, program);

    // Log-out: the link ends with a Terminate exchange, the modem thread closes the call.
    c.Request(TXRX_RQ_PPP_LOGOUT);
    EXPECT_TRUE(vx::test::ModemChannel::WaitFor(
        [&] { return c.Record().GprsOn == 0 && c.Record().PppUp == 0; }, 60000))
        << Rq(c.Record()) << c.Sim().Transcript();
    // A clean log-out leaves InPPP at 0; the default of 1 makes an unset key fail.
    EXPECT_EQ(GET_INT_KEY("Settings", "InPPP", 1), 0);
    c.Close();
    vx::test::ExpectCleanCapture(pcap, 4100);
}

} // namespace
