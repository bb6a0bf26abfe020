#include "tests/engine/probe_process.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace vx::test {
namespace {

struct Output {
    std::string text;
    int status = -1;
};

Output RunVxstat() {
    Output output;
    std::FILE* pipe = popen(SiblingExecutable("vxstat").c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char chunk[4096];
    for (size_t count; (count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        output.text.append(chunk, count);
    }
    const int status = pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST(Vxstat, SaysSoWhenNoEngineIsAttached) {
    TempHome home;
    const Output output = RunVxstat();
    EXPECT_EQ(output.status, 1);
    EXPECT_NE(output.text.find("No engine is attached"), std::string::npos) << output.text;
}

TEST(Vxstat, ShowsTheBlocksOfARunningEngineReadOnly) {
    TempHome home;
    struct Sweep {
        ~Sweep() { RemoveSharedObjects(); }
    } sweep;
    ProbeProcess probe;
    ASSERT_TRUE(probe.Attached());
    const std::string window = probe.Ask("win");
    ASSERT_EQ(probe.Ask("create 0 0"), "1");
    EngineBlocks blocks;
    _F_TxRx_mapping& record = *blocks.Channel(0);
    record.Sts = TXRX_STS_BUSY | TXRX_STS_REPLY;
    record.Rq = TXRX_RQ_RS | 0x0002;
    record.ModuleIP = 0x0A000102;
    record.GprsOn = 1;
    record.Visible = 1;
    record.ReplyLen = 25;
    std::snprintf(record.StatusText, sizeof record.StatusText, "%s", "Połączono");

    const Output output = RunVxstat();
    EXPECT_EQ(output.status, 0);
    const std::string pid = std::to_string(probe.Pid());
    for (const std::string& expected : {
             std::string("AttachCount 1"),
             "attached processes: " + pid,
             "Owner " + window + " (pid " + pid + ")",
             std::string("Owner2 0"),
             std::string("Sts 0x0011 [busy reply]"),
             std::string("Rq 0x0042 [rs-request 0x0002?]"),
             std::string("flags [GprsOn Visible]"),
             std::string("ModuleIP 10.0.1.2"),
             std::string("StatusText \"Połączono\""),
             std::string("ReplyLen 25"),
             std::string("DoneEvent TxRxEv0 (not signalled)"),
             std::string("ModemEvent EvModem1 (signalled)"),
         }) {
        EXPECT_NE(output.text.find(expected), std::string::npos) << expected << "\n" << output.text;
    }
    // Looking changes nothing: the modem token is still there for the engine.
    EXPECT_EQ(probe.Ask("events 0"), "0 1");
}

} // namespace
} // namespace vx::test
