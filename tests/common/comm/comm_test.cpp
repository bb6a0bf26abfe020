/*
 * Runs TComm against a pseudo-terminal while the test plays the peer on the master side through
 * PtyPair. Each fixture points the ComDevice3 setting at the pty slave, and Open starts COM3
 * polling. Because the port works on its own thread, tests wait with Take on the Rt and Gi queues
 * or with WaitUntil on the port's flags, within generous limits. Log and error lines go to files
 * in a temporary folder, where the tests search them.
 */
#include "common/dialogs/info.h"
#include "common/framing/queue.h"
#include "common/services/comm.h"
#include "common/services/log.h"
#include "common/services/settings.h"
#include "tests/common/comm/pty_pair.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using vx::test::PtyPair;
using vx::test::WaitUntil;

std::string Bytes(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

const std::string kFrame = Bytes({0x7C, 0x27, 0x01, 0x00, 0x03, 0x71, 0x01, 0x0E, 0x9D, 0xD8});

class CommTest : public testing::Test {
protected:
    CommTest() {
        // The failure windows read their language file from an empty folder of their own.
        setenv("LC_ALL", "C", 1);
        setenv("VX_LANG_DIR", languageDir.path().c_str(), 1);
        INIT_KEY();
        vx::SetLogFiles((dir.path() / "Log.Txt").string(), (dir.path() / "Error.Txt").string(), "");
        // Written before any TComm is made, since a port takes its device when constructed; the
        // later tests set ComDevice4 and ComDevice5 the same way.
        SET_KEY("Settings", "ComDevice3", pty.path().c_str());
    }
    // Destroys the port before clearing the log files, so its shutdown still logs into this test's
    // folder.
    ~CommTest() override {
        comm.reset();
        vx::SetLogFiles("", "", "");
    }

    // COM3 on the pty, polling.
    TComm& Open(int port = 3) {
        // The port gets the alive byte, the step value and the raw flag by address. The raw flag
        // is still read after Open, so setting raw later takes effect, and the queues are attached
        // before Resume starts the thread.
        comm = std::make_unique<TComm>(nullptr, port, &alive, &step, &raw);
        comm->RtQueue = &rt;
        comm->GiQueue = &gi;
        comm->Resume();
        comm->Active = 1;
        return *comm;
    }

    // Polls until a record of up to 4096 bytes comes; when the timeout passes it returns an empty
    // string.
    std::string Take(TOrv_Queue& queue, int timeoutMs = 10000) {
        std::string record;
        WaitUntil(
            [&] {
                uint8_t buffer[4097];
                const uint16_t n = queue.Read(buffer, 4096);
                record.assign(reinterpret_cast<char*>(buffer), n);
                return n > 0;
            },
            timeoutMs);
        return record;
    }

    std::string ErrorFile() { return vx::test::ReadFileBytes(dir.path() / "Error.Txt"); }
    std::string LogFile() { return vx::test::ReadFileBytes(dir.path() / "Log.Txt"); }

    vx::test::TempHome home;
    vx::test::TempDir dir;
    vx::test::TempDir languageDir;
    PtyPair pty;
    // These members are declared before comm, so they are destroyed after the port that holds
    // their addresses.
    std::atomic<uint8_t> alive{0};
    std::atomic<int32_t> step{0};
    uint8_t raw = 0;
    TOrv_Queue rt{"Rt", 32, 4096};
    TOrv_Queue gi{"Gi", 32, 4096};
    std::unique_ptr<TComm> comm;
};

TEST_F(CommTest, DeviceComesFromTheSettingOrTheSerialDriver) {
    TComm& port = Open();
    EXPECT_EQ(port.InitFailed, 0);
    EXPECT_EQ(port.DevicePath(), pty.path());
    EXPECT_EQ(port.PortName(), "COM3");
    comm.reset();
    // Ports outside 1..32 are COM1: without a setting that is the first serial driver port.
    TComm fallback(nullptr, 40, &alive, &step, &raw);
    EXPECT_EQ(fallback.PortName(), "COM1");
    EXPECT_EQ(fallback.DevicePath(), "/dev/ttyS0");
}

TEST_F(CommTest, FrameIsQueuedWhenCompleteModemReplyAfterTheQuietTime) {
    Open();
    // The frame in two pieces, then a reply right behind it: the frame must be its own
    // record, handed on when its last byte came rather than after the quiet time.
    pty.Send(kFrame.substr(0, 4));
    usleep(30000);
    pty.Send(kFrame.substr(4));
    usleep(20000);
    const auto sent = std::chrono::steady_clock::now();
    pty.Send("\r\nOK\r\n");
    EXPECT_EQ(Take(rt), kFrame);
    EXPECT_EQ(Take(rt), "\r\nOK\r\n");
    const auto waited = std::chrono::steady_clock::now() - sent;
    // The reply is handed on only after about the quiet time, with 20 ms allowed for scheduling,
    // while the frame came ahead of it.
    EXPECT_GE(waited, std::chrono::milliseconds(vx::RsCollector::kQuietMs - 20));
    EXPECT_EQ(gi.Count(), 0);
    // The polling thread has set its alive byte to 1.
    EXPECT_EQ(alive.load(), 1);
}

TEST_F(CommTest, ExcessAfterFrameIsLoggedAndQueuedTogether) {
    Open();
    pty.Send(kFrame + "AB");
    EXPECT_EQ(Take(rt), kFrame + "AB");
    EXPECT_NE(LogFile().find("Nadmiarowe dane 7C 27 01 00 03 71 01 0E 9D D8 41 42 "),
              std::string::npos);
}

TEST_F(CommTest, RawModeQueuesEveryBlockUnframed) {
    Open();
    // Raw is switched on while the port runs; from then on each block goes to Gi as it comes, even
    // a part of a frame.
    raw = 1;
    pty.Send(kFrame.substr(0, 3));
    EXPECT_EQ(Take(gi), kFrame.substr(0, 3));
    pty.Send("~}#");
    EXPECT_EQ(Take(gi), "~}#");
    EXPECT_EQ(rt.Count(), 0);
}

TEST_F(CommTest, WriteHandsOverOneBlockAtATime) {
    TComm& port = Open();
    // While polling is held the block stays pending, however fast the thread is; the pass
    // under way when it was held ends first.
    port.Active = 0;
    alive = 0;
    // Waiting for alive to return to 1 ensures a whole pass has finished since polling was held.
    ASSERT_TRUE(WaitUntil([&] { return alive == 1; }));
    const std::string first(3000, 'x');
    EXPECT_TRUE(port.Write(first.data(), first.size()));
    // A second block is refused while the first is still pending.
    EXPECT_FALSE(port.Write("AT\r", 3));
    port.Active = 1;
    EXPECT_EQ(pty.Receive(first.size()), first);
    EXPECT_TRUE(WaitUntil([&] { return port.WritePending == 0; }));
    EXPECT_TRUE(port.Write("AT\r", 3));
    EXPECT_EQ(pty.Receive(3), "AT\r");
}

TEST_F(CommTest, PortCannotBeSharedByTwoPrograms) {
    TComm& first = Open();
    ASSERT_EQ(first.InitFailed, 0);
    // The same device is already held by the first port, so the second fails and stays closed.
    TComm second(nullptr, 3, &alive, &step, &raw);
    EXPECT_EQ(second.InitFailed, 1);
    EXPECT_EQ(second.Opened, 0);
}

TEST_F(CommTest, UnplugIsReportedOnceAndThePortCloses) {
    TComm& port = Open();
    pty.Send("AT");
    EXPECT_EQ(port.Opened, 1);
    pty.CloseMaster();
    ASSERT_TRUE(WaitUntil([&] { return port.Lost == 1; }));
    EXPECT_EQ(port.Opened, 0);
    // The thread keeps running (and refreshing its alive byte) without a port.
    alive = 0;
    EXPECT_TRUE(WaitUntil([&] { return alive == 1; }));
    EXPECT_FALSE(port.Finished());
    // Without a port, Write still takes the block rather than refusing it.
    EXPECT_TRUE(port.Write("x", 1));
    // Waits so that repeated reports would have time to reach the error file, which must hold the
    // message once.
    usleep(200000);
    const std::string errors = ErrorFile();
    const auto first = errors.find("Port odłączony");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(errors.find("Port odłączony", first + 1), std::string::npos);
}

TEST_F(CommTest, DeviceThatIsNoTerminalFailsWithItsStepInTheWindow) {
    SET_KEY("Settings", "ComDevice4", "/dev/null");
    TComm port(nullptr, 4, &alive, &step, &raw);
    EXPECT_EQ(port.InitFailed, 1);
    // Lets the failure window appear before the top-level widgets are searched.
    QApplication::processEvents();
    bool shown = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* info = qobject_cast<TInfo*>(widget); info != nullptr && info->isVisible()) {
            shown = shown ||
                    (info->windowTitle() == "COM4" && info->Wiersz2->text() == "BuildCommDCB()");
            info->close();
        }
    }
    EXPECT_TRUE(shown);
    // The failed port's thread still starts and ends within 10 s.
    port.Resume();
    EXPECT_TRUE(port.WaitFor(10000));
}

TEST_F(CommTest, MissingDeviceFailsAndIsLogged) {
    SET_KEY("Settings", "ComDevice5", "/dev/vx-no-such-device");
    TComm port(nullptr, 5, &alive, &step, &raw);
    EXPECT_EQ(port.InitFailed, 1);
    // The log line names both the port and the device path.
    EXPECT_NE(LogFile().find("COM5 /dev/vx-no-such-device"), std::string::npos);
}

} // namespace
