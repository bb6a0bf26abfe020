/*
 * Runs the link thread TPppThrd against a LinkHost in two modes. Socket mode binds the host to a
 * random loopback address and exchanges UDP with a ModuleStandIn; modem mode attaches the ppp_peer
 * program as the serial line, with options that make it misbehave, and sets the login request.
 * Each test prepares the host and settings, then calls Start to create and resume the thread, and
 * TearDown stops it. Results are checked through the request bits, PppUp, the display records, the
 * packet capture and the Exchange helper, which counts well-formed replies.
 */
#include "engine/link/pppthrd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "capture_check.h"
#include "common/framing/rtu.h"
#include "common/services/settings.h"
#include "link_host.h"
#include "module_stand_in.h"
#include "tests/support/temp_home.h"

namespace {

using namespace std::chrono_literals;
using vx::test::Address;
using vx::test::LinkHost;
using vx::test::ModuleStandIn;

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polls every 10 ms; it returns false as soon as the limit has passed, without checking the
    // condition again.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::filesystem::path BesideTest(const char* name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

// Returns the socket even when bind fails; the tests use it as a sender with a chosen source
// address and port.
int BoundSocket(const std::string& address, uint16_t port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(Address(address));
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
}

// Posts `count` read requests to `tag`, at most 20 in flight as the editor does, and takes
// the replies; returns how many came back intact.
int Exchange(LinkHost& host, uint32_t tag, int count, std::chrono::seconds limit = 40s) {
    TOrv_GPRS& table = host.Exchange();
    std::vector<uint8_t> buffer(1536);
    int posted = 0;
    int good = 0;
    int answered = 0;
    const auto end = std::chrono::steady_clock::now() + limit;
    // Stops early once the table reports any timeout, so a lost reply ends the loop quickly with a
    // short count.
    while (answered < count && std::chrono::steady_clock::now() < end && table.TimeOuts() == 0) {
        // Keeps in-progress plus ready entries under 20; WriteO returning 0 means no room, so
        // posting resumes on the next pass.
        while (posted < count && table.InProgress() + table.Ready() < 20) {
            // The request is 0x73 followed by the index in big-endian order; index 300 gives 0x73,
            // 0x01, 0x2C.
            const uint8_t request[3] = {0x73, uint8_t(posted >> 8), uint8_t(posted)};
            if (table.WriteO(request, 3, tag, 1) == 0) {
                break;
            }
            ++posted;
        }
        host.DoneEvent().Wait(50);
        uint16_t length = 0, id = 0, kind = 0;
        uint32_t replyTag = 0;
        while (table.NextIn(buffer.data(), &length, &replyTag, &id, &kind)) {
            ++answered;
            // A reply counts only if it is 25 bytes long, its first byte equals the id's low byte,
            // and its last byte equals the low byte of id + 24; for id 5, these are 5 and 29.
            good += length == 25 && buffer[0] == uint8_t(id) && buffer[24] == uint8_t(id + 24);
            // Clearing frees the slot, which lets the posting loop add another request.
            table.Clear(id, kind);
        }
    }
    return good;
}

class LinkThreadTest : public ::testing::Test {
protected:
    vx::test::TempHome home;
    LinkHost host;
    // Declared after host, so the thread is destroyed before the host it refers to.
    std::unique_ptr<vx::TPppThrd> thread;

    void SetUp() override {
        INIT_KEY();
        setenv("VX_LANG_DIR", home.path().c_str(), 1);
    }
    void TearDown() override {
        if (thread) {
            thread->Stop();
        }
    }
    // A shorter tick runs the long negotiation and keep-alive timers within a test.
    void Start(int tickMs = vx::TPppThrd::TickMs) {
        thread = std::make_unique<vx::TPppThrd>(host, tickMs);
        thread->Resume();
    }
};

// ---- socket mode

class SocketModeTest : public LinkThreadTest {
protected:
    // Engine and module get separate random loopback addresses, so the module's datagrams come
    // from a different address than the engine's.
    std::string engine = vx::test::RandomLoopback();
    std::string module = vx::test::RandomLoopback();

    void SetUp() override {
        LinkThreadTest::SetUp();
        ASSERT_TRUE(host.BindSocket(engine));
        // Both flags are set before Start, so the thread begins with them already set.
        host.TrMapp().SocketUDP = 1;
        host.TrMapp().Internet = 1;
    }
};

TEST_F(SocketModeTest, RequestsReachTheModuleAndRepliesComeBack) {
    ModuleStandIn stand(module, 7110);
    Start();
    // All 300 replies must arrive intact, each request must reach the module exactly once, and
    // both directions must be shown.
    EXPECT_EQ(Exchange(host, Address(module), 300), 300);
    EXPECT_EQ(stand.MaxRepeats(), 1);
    EXPECT_TRUE(host.Shown(vx::DSP_PANEL1, " <-IP=" + module));
    EXPECT_TRUE(host.Shown(vx::DSP_PANEL1, "-> IP=" + module));
    thread->Stop();
    // Stopping the thread clears SocketUDP.
    EXPECT_EQ(host.TrMapp().SocketUDP, 0);
}

TEST_F(SocketModeTest, WithoutInternetTheServerCarriesTheDatagrams) {
    ModuleStandIn stand(module, 7110);
    host.TrMapp().Internet = 0;
    host.TrMapp().ServerIP = Address(module);
    Start();
    const uint32_t moduleTag = 0x0A0B0C0D;
    EXPECT_EQ(Exchange(host, moduleTag, 5), 5);
    EXPECT_TRUE(host.Shown(vx::DSP_PANEL1, "->" + module + "->10.11.12.13"));
    EXPECT_TRUE(host.Shown(vx::DSP_PANEL1, "<-" + module + "<-10.11.12.13"));
}

TEST_F(SocketModeTest, DatagramFromAnotherPortIsNotDelivered) {
    Start();
    // A well-formed reply frame, sent from port 7111.
    TOrv_RTU rtu;
    // The header carries id 0x0101, kind 1 and a 4-byte length, stored through InvertW before the
    // 20-byte frame is built.
    _qhdr_UDP header{};
    uint16_t id = 0x0101, kind = 1, length = 4;
    rtu.InvertW(reinterpret_cast<uint8_t*>(&header.Id), &id, true);
    rtu.InvertW(reinterpret_cast<uint8_t*>(&header.Kind), &kind, true);
    rtu.InvertW(reinterpret_cast<uint8_t*>(&header.Length), &length, true);
    const uint8_t payload[4] = {1, 2, 3, 4};
    uint8_t frame[20];
    rtu.MakeQuillUDP(frame, payload, &header);
    // The frame comes from the module's own address but from port 7111, not 7110.
    const int from = BoundSocket(module, 7111);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(7110);
    to.sin_addr.s_addr = htonl(Address(engine));
    sendto(from, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(from);
    EXPECT_TRUE(
        WaitFor([&] { return host.Shown(vx::DSP_PANEL1, "Nieprawidłowe dane -705"); }, 10s));
    // The frame must be reported and must not reach the table as a reply.
    EXPECT_EQ(host.Exchange().Ready(), 0);
}

TEST_F(SocketModeTest, BusyLinkResendsNothingBeforeTheAttemptTime) {
    // The module keeps silent while a stream of bad datagrams keeps every pass short.
    ModuleStandIn stand(module, 7110, false);
    Start();
    for (int i = 0; i < 5; ++i) {
        const uint8_t request[3] = {0x73, 0, uint8_t(i)};
        ASSERT_NE(host.Exchange().WriteO(request, 3, Address(module), 1), 0);
    }
    // For 4 s, 20-byte junk datagrams arrive about every millisecond from another random address.
    const int noise = BoundSocket(vx::test::RandomLoopback(), 7110);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(7110);
    to.sin_addr.s_addr = htonl(Address(engine));
    const auto end = std::chrono::steady_clock::now() + 4s;
    const uint8_t junk[20] = {1, 2, 3};
    while (std::chrono::steady_clock::now() < end) {
        sendto(noise, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::this_thread::sleep_for(1ms);
    }
    close(noise);
    EXPECT_TRUE(host.Shown(vx::DSP_PANEL1, "Złe dane headera 20"));
    // Five requests in total, each received once: the noise did not cause any early resend.
    EXPECT_EQ(stand.Total(), 5);
    EXPECT_EQ(stand.MaxRepeats(), 1);
}

// ---- modem mode

class ModemModeTest : public LinkThreadTest {
protected:
    std::string module = vx::test::RandomLoopback();
    vx::test::TempDir captures;
    // The capture is written inside the temporary directory, which the fixture removes with
    // itself.
    std::filesystem::path pcap = captures.path() / "link.pcap";

    void SetUp() override {
        LinkThreadTest::SetUp();
        // These credentials must match the ones Attach passes to ppp_peer.
        SET_CODE_KEY("Settings", "UserPPP", "user", vx::kStorePassPhrase);
        SET_CODE_KEY("Settings", "PasswordPPP", "Tajne7", vx::kStorePassPhrase);
        SET_INT_KEY("Settings", "InPPP", 0);
    }
    void Attach(std::vector<std::string> options, uint16_t modulePort,
                int tickMs = vx::TPppThrd::TickMs) {
        std::vector<std::string> args{
            "--user", "user",        "--password", "Tajne7",
            "--pcap", pcap.string(), "--module",   module + ":" + std::to_string(modulePort)};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(host.AttachLine(BesideTest("ppp_peer"), args));
        // GprsOn and the login request are set before the thread starts, so its first pass sees a
        // call open and a login asked for.
        host.TrMapp().GprsOn = 1;
        host.TrMapp().Rq = TXRX_RQ_PPP_LOGIN;
        Start(tickMs);
    }
    bool Up() {
        return WaitFor([&] { return host.TrMapp().PppUp != 0; }, 30s);
    }
    uint16_t Rq() { return std::atomic_ref<uint16_t>(host.TrMapp().Rq).load(); }
    void ExpectCleanCapture(int atLeast) { vx::test::ExpectCleanCapture(pcap.string(), atLeast); }
};

TEST_F(ModemModeTest, LogsInCarriesRequestsAndLogsOutCleanly) {
    ModuleStandIn stand(module, 0);
    Attach({}, stand.Port());
    ASSERT_TRUE(Up());
    // Reaching PppUp clears the login request bit.
    EXPECT_EQ(Rq() & TXRX_RQ_PPP_LOGIN, 0);
    // The thread reports the link up just after it sets PppUp: wait for the records.
    const auto shown = [&](uint8_t type, const char* text) {
        return WaitFor([&] { return host.Shown(type, text); }, 30s);
    };
    EXPECT_TRUE(shown(vx::DSP_LOG, "IP Local :10.64.0.7"));
    EXPECT_TRUE(shown(vx::DSP_LOG, "IP Modem :10.64.0.1"));
    EXPECT_TRUE(shown(vx::DSP_LOG, "Zalogowanie w PPP"));
    EXPECT_TRUE(shown(vx::DSP_PANEL0, "Aktywny PPP"));
    EXPECT_EQ(Exchange(host, Address(module), 200), 200);
    EXPECT_EQ(stand.MaxRepeats(), 1);

    // OR through atomic_ref keeps any request bits that other threads set at the same moment.
    std::atomic_ref<uint16_t>(host.TrMapp().Rq) |= TXRX_RQ_PPP_LOGOUT;
    // A log-out ends with a GPRS close request, after PppUp has dropped and the log-out bit has
    // been cleared.
    ASSERT_TRUE(WaitFor([&] { return (Rq() & TXRX_RQ_GPRS_CLOSE) != 0; }, 30s));
    EXPECT_EQ(host.TrMapp().PppUp, 0);
    EXPECT_EQ(Rq() & TXRX_RQ_PPP_LOGOUT, 0);
    EXPECT_TRUE(WaitFor([&] { return host.Shown(vx::DSP_RX, "NO CARRIER"); }, 10s));
    EXPECT_TRUE(host.Shown(vx::DSP_LOG, "Wylogowanie z PPP"));
    EXPECT_EQ(GET_INT_KEY("Settings", "InPPP", 1), 0);
    // The password never reaches the monitor.
    for (const LinkHost::Record& r : host.Records()) {
        EXPECT_EQ(r.bytes.find("Tajne7"), std::string::npos);
    }
    // ppp_peer exits with 0 after an orderly close.
    EXPECT_EQ(host.DetachLine(), 0);
    ExpectCleanCapture(20);
}

TEST_F(ModemModeTest, ChapRequestAndAccmNakStillEndInPap) {
    ModuleStandIn stand(module, 0);
    Attach({"--chap", "--nak-accm"}, stand.Port());
    ASSERT_TRUE(Up());
    EXPECT_EQ(Exchange(host, Address(module), 10), 10);
    thread->Stop();
    EXPECT_EQ(host.DetachLine(), 0);
    ExpectCleanCapture(10);
}

TEST_F(ModemModeTest, RefusedPasswordRequestsLogOutAndReInitialisation) {
    Attach({"--refuse"}, 9);
    ASSERT_TRUE(WaitFor([&] { return (Rq() & TXRX_RQ_GPRS_CLOSE) != 0; }, 30s));
    // A refused password asks for modem re-initialisation and disables the init button.
    EXPECT_TRUE(host.Modem().ReInit);
    EXPECT_FALSE(host.InitEnabled);
    EXPECT_EQ(host.TrMapp().PppUp, 0);
    EXPECT_EQ(host.DetachLine(), 0);
    ExpectCleanCapture(5);
}

TEST_F(ModemModeTest, BadFramesAreShownButNotDelivered) {
    ModuleStandIn stand(module, 0);
    Attach({"--bad-fcs", "--long-frame", "--wrong-port", "--ping-client"}, stand.Port());
    ASSERT_TRUE(Up());
    EXPECT_TRUE(
        WaitFor([&] { return host.Shown(vx::DSP_PANEL1, "Nieprawidłowe dane -705"); }, 10s));
    EXPECT_TRUE(host.Shown(vx::DSP_PANEL1, "Ramka odrzucona -601"));
    EXPECT_TRUE(
        WaitFor([&] { return host.Shown(vx::DSP_PANEL1, "Wysłano potwierdzenie PINGa"); }, 10s));
    EXPECT_EQ(host.Exchange().Ready(), 0);
    // The link still works after all of it.
    EXPECT_EQ(Exchange(host, Address(module), 5), 5);
    thread->Stop();
    EXPECT_EQ(host.DetachLine(), 0);
    ExpectCleanCapture(10);
}

TEST_F(ModemModeTest, PeerTerminateMidTransferClosesTheCall) {
    ModuleStandIn stand(module, 0);
    Attach({"--terminate-after", "3"}, stand.Port());
    ASSERT_TRUE(Up());
    // Only three requests within 3 s; the count is not checked, because the peer terminates the
    // link after three.
    Exchange(host, Address(module), 3, 3s);
    EXPECT_TRUE(WaitFor([&] { return (Rq() & TXRX_RQ_GPRS_CLOSE) != 0; }, 20s));
    EXPECT_EQ(host.TrMapp().PppUp, 0);
    EXPECT_TRUE(host.Shown(vx::DSP_PANEL1, "Żądanie rozłączenia"));
    EXPECT_EQ(host.DetachLine(), 0);
    ExpectCleanCapture(10);
}

TEST_F(ModemModeTest, WithoutPingIpNoPingIsSent) {
    Attach({}, 9);
    ASSERT_TRUE(Up());
    // Well past the 22 ticks of the ping countdown.
    std::this_thread::sleep_for(7s);
    EXPECT_FALSE(host.Shown(vx::DSP_PANEL1, "wyslanie PINGa"));
}

TEST_F(ModemModeTest, PingToPingIpIsAnswered) {
    SET_CODE_KEY("Settings", "PingIP", "10.64.0.1", vx::kStorePassPhrase);
    Attach({}, 9);
    ASSERT_TRUE(Up());
    EXPECT_TRUE(WaitFor([&] { return host.Shown(vx::DSP_PANEL1, "wyslanie PINGa"); }, 15s));
    EXPECT_TRUE(WaitFor(
        [&] { return host.Shown(vx::DSP_PANEL1, "Odebrano potwierdzenie PINGa #1"); }, 10s));
    thread->Stop();
    EXPECT_EQ(host.DetachLine(), 0);
    ExpectCleanCapture(8);
}

TEST_F(ModemModeTest, ThirteenUnansweredPingsReInitialiseTheModem) {
    SET_CODE_KEY("Settings", "PingIP", "10.64.0.1", vx::kStorePassPhrase);
    Attach({"--no-echo"}, 9, 20);
    ASSERT_TRUE(Up());
    // 22 ticks of 20 ms between pings: the 13th unanswered one comes after about 6 s.
    ASSERT_TRUE(WaitFor([&] { return host.Modem().ReInit.load(); }, 30s));
    EXPECT_FALSE(host.InitEnabled);
    // Re-initialisation also resets the script position to 0.
    EXPECT_EQ(host.TrMapp().ScriptPos, 0);
    EXPECT_FALSE(host.Shown(vx::DSP_PANEL1, "Odebrano potwierdzenie PINGa"));
}

TEST_F(ModemModeTest, SilentPeerFailsAfterFiveConfigureRequests) {
    Attach({"--silent"}, 9, 20);
    ASSERT_TRUE(WaitFor(
        [&] { return (Rq() & TXRX_RQ_PPP_LOGOUT) != 0 || (Rq() & TXRX_RQ_GPRS_CLOSE) != 0; }, 30s));
    EXPECT_TRUE(host.Modem().ReInit);
    EXPECT_EQ(host.TrMapp().PppUp, 0);
    EXPECT_TRUE(host.Shown(vx::DSP_PANEL1, "Ustalanie parametrów transmisji"));
    int requests = 0;
    for (const LinkHost::Record& r : host.Records()) {
        // Counts transmit records that are 24 bytes long with 1 at index 4; exactly five are
        // expected.
        requests += r.type == vx::DSP_TX && r.bytes.size() == 24 && uint8_t(r.bytes[4]) == 1;
    }
    EXPECT_EQ(requests, 5);
}

TEST_F(ModemModeTest, LinkLeftOpenBeforeIsLoggedOutOnceUp) {
    // InPPP = 1 marks a link left open, which the thread must log out as soon as it comes up.
    SET_INT_KEY("Settings", "InPPP", 1);
    Attach({}, 9);
    // Up only for a moment: the clean-up logs out at once.
    ASSERT_TRUE(WaitFor([&] { return (Rq() & TXRX_RQ_GPRS_CLOSE) != 0; }, 30s));
    EXPECT_TRUE(host.Shown(vx::DSP_LOG, "Zalogowanie w PPP"));
    EXPECT_TRUE(host.Modem().ReInit);
    EXPECT_FALSE(host.InitEnabled);
    EXPECT_EQ(host.TrMapp().PppUp, 0);
    EXPECT_EQ(GET_INT_KEY("Settings", "InPPP", 1), 0);
    EXPECT_EQ(host.DetachLine(), 0);
}

TEST_F(ModemModeTest, ModulesOwnDatagramIsAcknowledgedAndDelivered) {
    ModuleStandIn stand(module, 0);
    stand.SendOwnDatagramFirst();
    Attach({}, stand.Port());
    ASSERT_TRUE(Up());
    const uint8_t request[3] = {0x73, 0, 1};
    ASSERT_NE(host.Exchange().WriteO(request, 3, Address(module), 1), 0);
    ASSERT_TRUE(WaitFor([&] { return stand.Acknowledgements(0x4242) == 1; }, 10s));
    // The module's own datagram reached the table as well.
    std::vector<uint8_t> buffer(1536);
    // kind starts at 9, so a match needs NextIn to set it to 0.
    uint16_t length = 0, id = 0, kind = 9;
    uint32_t tag = 0;
    bool own = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            while (host.Exchange().NextIn(buffer.data(), &length, &tag, &id, &kind)) {
                // `own` stays true once seen, and every entry is cleared, whether it matches or
                // not.
                own = own || (id == 0x4242 && kind == 0 && length == 2);
                host.Exchange().Clear(id, kind);
            }
            return own;
        },
        10s));
    // `tag` holds the last entry the loop read, which must carry the module's address.
    EXPECT_EQ(tag, Address(module));
}

TEST_F(ModemModeTest, CallEndedUnderTheLinkTakesItDown) {
    Attach({}, 9);
    ASSERT_TRUE(Up());
    // Dropping GprsOn from outside must bring PppUp to 0 within 5 s.
    host.TrMapp().GprsOn = 0;
    EXPECT_TRUE(WaitFor([&] { return host.TrMapp().PppUp == 0; }, 5s));
}

} // namespace
