// The whole chain in socket mode: module session -> exchange table -> the channel window's
// link thread and UDP socket -> vxsim on loopback, and back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "capture_check.h"
#include "engine/link/pppthrd.h"
#include <QTimer>

#include "link_host.h"
#include "module_session.h"
#include "tests/engine/channel/channel_fixture.h"
#include "tool_process.h"

namespace {

using vx::test::Address;
using vx::test::Row;

// engine is the address the channel's UDP socket binds to through VX_UDP_BIND, and module is the
// one vxsim listens on.
class LinkEndToEnd : public vx::test::ChannelFixture {
protected:
    std::string engine = vx::test::RandomLoopback();
    std::string module = vx::test::RandomLoopback();

    // Resolves a tool built next to the test binary through /proc/self/exe, which needs Linux
    // procfs.
    static std::string Sibling(const char* name) {
        return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
    }
};

// Row r starts with 0x73, then r as two big-endian bytes, r mod 64 at byte 4, and r*7 + i
// truncated at bytes 5 to 24. Row 300 gives 1, 44 and 44 at bytes 1, 2 and 4, and 57 at byte 5.
std::vector<Row> Program(int count) {
    std::vector<Row> rows(static_cast<size_t>(count));
    for (int r = 0; r < count; ++r) {
        Row& row = rows[size_t(r)];
        row.fill(0);
        row[0] = 0x73;
        row[1] = uint8_t(r >> 8);
        row[2] = uint8_t(r);
        row[4] = uint8_t(r % 64);
        for (int i = 5; i < 25; ++i) {
            row[size_t(i)] = uint8_t(r * 7 + i);
        }
    }
    return rows;
}

TEST_F(LinkEndToEnd, SocketModeWritesAndReadsAThousandRowsThroughVxsim) {
    vx::test::ToolProcess sim(Sibling("vxsim"), {"--udp", module + ":7110", "--password", "vxsim"});
    // No traffic is sent until the simulator prints its ready line, waiting at most 20000.
    ASSERT_TRUE(sim.WaitForLine("ready", 20000)) << sim.Output();
    setenv("VX_UDP_BIND", engine.c_str(), 1);
    // Both settings are written before Open(1) creates the channel window.
    SET_INT_KEY("Settings", "SocketUDP", 1);
    SET_INT_KEY("Settings", "Internet", 1);
    vx::TTxRxFrm& channel = Open(1);
    // The editor's poll runs the window's messages: it sleeps until one comes (the socket's
    // and the link thread's work arrive as messages), at least every 2 ms.
    QTimer beat;
    beat.start(2);
    vx::test::ModuleSession session(channel.Exchange(), Address(module), [](int) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    });
    ASSERT_TRUE(session.Access("vxsim"));
    const std::vector<Row> program = Program(1024);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.WriteRows(program));
    const auto writeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    std::vector<Row> read;
    start = std::chrono::steady_clock::now();
    ASSERT_TRUE(session.ReadRows(1024, read));
    const auto readMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    EXPECT_EQ(read, program);
    // No exchange may have timed out either, so a run that finishes only after retries still
    // fails.
    EXPECT_EQ(channel.Exchange().TimeOuts(), 0);
    // The write and read times go into the test's recorded properties.
    RecordProperty("write_ms", int(writeMs));
    RecordProperty("read_ms", int(readMs));
    unsetenv("VX_UDP_BIND");
}

} // namespace

// The same over the link thread's own PPP: session -> link thread -> PPP frames on the line
// -> PPP test peer -> vxsim on loopback. The line stands in for the modem's packet-data call.
TEST(LinkModemEndToEnd, ModemModeWritesAndReadsAThousandRowsThroughVxsim) {
    vx::test::TempHome home;
    vx::test::TempDir captures;
    INIT_KEY();
    setenv("VX_LANG_DIR", home.path().c_str(), 1);
    SET_INT_KEY("Settings", "InPPP", 0);
    SET_CODE_KEY("Settings", "UserPPP", "user", vx::kStorePassPhrase);
    SET_CODE_KEY("Settings", "PasswordPPP", "secret", vx::kStorePassPhrase);
    const std::string module = vx::test::RandomLoopback();
    const std::string self =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    vx::test::ToolProcess sim(self + "vxsim", {"--udp", module + ":7110", "--password", "vxsim"});
    ASSERT_TRUE(sim.WaitForLine("ready", 20000)) << sim.Output();
    vx::test::LinkHost host;
    const std::string pcap = (captures.path() / "rows.pcap").string();
    // ppp_peer gets the module address to relay to and the capture path that is checked at the
    // end.
    ASSERT_TRUE(host.AttachLine(self + "ppp_peer", {"--module", module + ":7110", "--pcap", pcap}));
    host.TrMapp().GprsOn = 1;
    // The link thread is asked to log in over PPP before it is resumed.
    host.TrMapp().Rq = TXRX_RQ_PPP_LOGIN;
    vx::TPppThrd thread(host);
    thread.Resume();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // PppUp is polled every 10 ms for at most 30 s. The assert below fails if login never
    // completed.
    while (host.TrMapp().PppUp == 0 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(host.TrMapp().PppUp, 1);
    vx::test::ModuleSession session(host.Exchange(), Address(module),
                                    [&](int ms) { host.DoneEvent().Wait(uint32_t(ms)); });
    ASSERT_TRUE(session.Access("vxsim"));
    const std::vector<Row> program = Program(1024);
    ASSERT_TRUE(session.WriteRows(program));
    std::vector<Row> read;
    ASSERT_TRUE(session.ReadRows(1024, read));
    EXPECT_EQ(read, program);
    thread.Stop();
    // The thread is stopped before the line is detached, and detaching must return 0.
    EXPECT_EQ(host.DetachLine(), 0);
    // The capture must hold at least 4100 frames, and none may be malformed or fail a check.
    vx::test::ExpectCleanCapture(pcap, 4100);
}
