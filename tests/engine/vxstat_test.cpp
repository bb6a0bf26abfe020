/*
 * Runs the vxstat tool from beside the test and checks its report of the engine's shared blocks.
 * In a fresh home with no engine it exits 1 and says so. With a probe attached and channel 0
 * filled in by hand, it prints each field. It marks every listed process alive or dead by pid and
 * start time. ProbeProcess attaches the engine, EngineBlocks maps the same blocks so the test can
 * write fields or alter an entry, and a local Sweep removes the shared objects when each test
 * ends.
 */
#include "tests/engine/probe_process.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace vx::test {
namespace {

struct Output {
    std::string text;
    int status = -1;
};

// popen starts vxstat through the shell, and the loop reads its output to end of file before
// pclose gives the wait status. Status stays -1 when the tool cannot start or does not exit
// normally.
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
        // Sweep is declared before the probe, so the probe is ended first and the shared objects
        // are removed after it, even when an ASSERT returns early.
        ~Sweep() { RemoveSharedObjects(); }
    } sweep;
    ProbeProcess probe;
    ASSERT_TRUE(probe.Attached());
    // The probe's answer to win is what vxstat must report as the Owner of channel 0.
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
             "attached processes: " + pid + " (alive)",
             std::string("1 of 1 listed processes alive"),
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

// A process killed without detaching stays listed (and counted): each entry is checked
// by its pid and start time, as the engine checks it.
TEST(Vxstat, MarksListedProcessesAliveOrDead) {
    TempHome home;
    struct Sweep {
        ~Sweep() { RemoveSharedObjects(); }
    } sweep;
    ProbeProcess first;
    ProbeProcess second;
    ASSERT_TRUE(first.Attached());
    ASSERT_TRUE(second.Attached());
    const std::string firstPid = std::to_string(first.Pid());
    const std::string secondPid = std::to_string(second.Pid());
    EngineBlocks blocks;
    ASSERT_NE(blocks.Log(), nullptr);
    // The second probe's entry in the log's process list is found by its pid, so a step can alter
    // its start time.
    _F_Log_process* secondEntry = nullptr;
    for (_F_Log_process& entry : blocks.Log()->Processes) {
        if (entry.Pid == second.Pid()) {
            secondEntry = &entry;
        }
    }
    ASSERT_NE(secondEntry, nullptr);

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> expected;
        int status;
    };
    // Steps run in order and their changes add up. The second entry keeps its altered start time
    // when the first probe is killed, so no listed process is alive and vxstat exits 1.
    // AttachCount stays 2 because a killed probe never detaches.
    const Step steps[] = {
        {"both running",
         [] {},
         {firstPid + " (alive) " + secondPid + " (alive)", "2 of 2 listed processes alive"},
         0},
        // The pid runs, but not the process that attached (a reused pid).
        {"start time differs",
         [&] { secondEntry->StartTime += 1; },
         {secondPid + " (dead)", "1 of 2 listed processes alive"},
         0},
        {"first killed",
         [&] { first.Kill(); },
         {"AttachCount 2", firstPid + " (dead)",
          "no listed process is alive: no engine is attached", "No engine is attached"},
         1},
    };
    for (const Step& step : steps) {
        step.act();
        const Output output = RunVxstat();
        EXPECT_EQ(output.status, step.status) << step.what << "\n" << output.text;
        for (const std::string& expected : step.expected) {
            EXPECT_NE(output.text.find(expected), std::string::npos)
                << step.what << ": " << expected << "\n"
                << output.text;
        }
    }
    // Looking changed nothing.
    EXPECT_EQ(blocks.Log()->AttachCount, 2);
}

} // namespace
} // namespace vx::test
