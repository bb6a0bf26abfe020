/*
 * Tests the engine's shared blocks (a log block and one record per channel) across real child
 * processes. Each test starts ProbeProcess children that attach to the engine, drives them with
 * text commands through Ask, and checks the shared memory directly through EngineBlocks and the
 * Log.Txt written into the temporary home. The tests cover first attach versus joining live
 * blocks, removal on the last detach, recovery after a killed process, first and second channel
 * owners within one process and across two, per-channel timeouts, visibility and forked children.
 */
#include "common/platform/event.h"
#include "common/platform/handle_table.h"
#include "tests/engine/probe_process.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vx::test {
namespace {

class EngineTest : public ::testing::Test {
protected:
    // The body runs before home_ is destroyed, and after the test body's probes and block views
    // are gone.
    ~EngineTest() override { RemoveSharedObjects(); }

    // Re-read on every call, so each count reflects the log at that moment of the test.
    std::string LogText() const { return ReadFileBytes(home_.path() / "Log.Txt"); }

    // The search resumes one byte past each hit, so overlapping hits count: "aa" occurs twice in
    // "aaa". "DLL_ATTACH" is not a substring of "DLL_D_ATTACH", so the two kinds of line are
    // counted apart.
    static size_t Count(const std::string& text, const std::string& what) {
        size_t count = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++count;
        }
        return count;
    }

    // Parses the hexadecimal handle text a probe prints, e.g. "1A2B" gives 0x1A2B; text that is
    // not hex makes stoul throw and fails the test.
    static uint32_t Hex(const std::string& text) { return std::stoul(text, nullptr, 16); }

    TempHome home_;
};

TEST_F(EngineTest, FirstAttachCreatesAndInitialisesTheBlocks) {
    ProbeProcess probe;
    ASSERT_TRUE(probe.Attached());
    EngineBlocks blocks;
    ASSERT_NE(blocks.Log(), nullptr);
    EXPECT_EQ(blocks.Log()->Level, 0);
    EXPECT_STREQ(blocks.Log()->UserName, "Administrator");
    EXPECT_EQ(blocks.Log()->AttachCount, 1);
    EXPECT_EQ(blocks.Log()->Processes[0].Pid, probe.Pid());

    // Done events are numbered from 0 and modem events from 1: channel 0 has TxRxEv0 and EvModem1.
    for (int n = 0; n < TXRX_CHANNELS; ++n) {
        _F_TxRx_mapping* record = blocks.Channel(n);
        ASSERT_NE(record, nullptr) << n;
        EXPECT_EQ(record->Owner, 0u);
        EXPECT_EQ(record->Form, 0u);
        const std::string doneName = "TxRxEv" + std::to_string(n);
        EXPECT_EQ(std::string(record->EventName), doneName);
        EXPECT_EQ(EngineEventName(record->DoneEvent), doneName);
        EXPECT_EQ(record->DoneEvent2, record->DoneEvent);
        EXPECT_EQ(EngineEventName(record->ModemEvent), "EvModem" + std::to_string(n + 1));

        // Any process reaches the events by the names in the record: the modem token starts
        // signalled, the completion event not.
        std::unique_ptr<NamedEvent> done = NamedEvent::Open(EngineEventName(record->DoneEvent));
        std::unique_ptr<NamedEvent> modem = NamedEvent::Open(EngineEventName(record->ModemEvent));
        ASSERT_TRUE(done && modem);
        EXPECT_FALSE(done->IsSet());
        EXPECT_TRUE(modem->IsSet());
        // Both events reset themselves when a wait is satisfied.
        EXPECT_FALSE(done->ManualReset());
        EXPECT_FALSE(modem->ManualReset());
    }
    // The probe sees the same states: done not set, modem set.
    EXPECT_EQ(probe.Ask("events 1"), "0 1");
    // The completion event signalled by the engine's process arrives here.
    std::unique_ptr<NamedEvent> done1 = NamedEvent::Open("TxRxEv1");
    EXPECT_EQ(probe.Ask("setdone 1"), "ok");
    // A zero timeout polls without blocking.
    EXPECT_TRUE(done1->Wait(0));

    const std::string log = LogText();
    for (const char* line :
         {"sizeof(_F_TxRx_mapping)=0x20FC", "sizeof(TXRX_SHMEM)=0x4000", "LogMapp     ",
          "DLL_ATTACH", "TxRxMapp[0] ", "TxRxMapp[1] ", "TxRxMapp[2] "}) {
        // The trailing spaces pin each label to the exact text of its log line, so each must
        // appear exactly once.
        EXPECT_EQ(Count(log, line), 1u) << line;
    }
    // The D_ lines mark an attach to blocks that already exist; a first attach writes none.
    EXPECT_EQ(Count(log, "DLL_D_ATTACH"), 0u);
}

TEST_F(EngineTest, SecondProcessOpensTheBlocksAndTheLastDetachRemovesThem) {
    auto first = std::make_unique<ProbeProcess>();
    ASSERT_TRUE(first->Attached());
    {
        // Values written here before the second attach show whether joining re-initialises
        // anything.
        EngineBlocks blocks;
        std::strcpy(blocks.Channel(0)->StatusText, "kept");
        blocks.Log()->Level = 2;

        ProbeProcess second;
        ASSERT_TRUE(second.Attached());
        EXPECT_EQ(blocks.Log()->AttachCount, 2);
        EXPECT_STREQ(blocks.Channel(0)->StatusText, "kept") << "nothing is re-initialised";
        EXPECT_EQ(blocks.Log()->Level, 2);
        EXPECT_EQ(Count(LogText(), "DLL_D_ATTACH"), 1u);
        EXPECT_EQ(Count(LogText(), "DLL_ATTACH"), 1u);

        EXPECT_EQ(second.Exit(), 0);
        EXPECT_EQ(blocks.Log()->AttachCount, 1);
        EXPECT_EQ(Count(LogText(), "DLL_D_DETTACH"), 1u);
        EXPECT_EQ(Count(LogText(), "DLL_DETTACH"), 0u);
    }
    EXPECT_EQ(first->Exit(), 0);
    EXPECT_EQ(Count(LogText(), "DLL_DETTACH"), 1u);
    EngineBlocks after;
    // After the last detach neither the blocks nor the named events can be opened.
    EXPECT_EQ(after.Log(), nullptr);
    EXPECT_EQ(after.Channel(0), nullptr);
    EXPECT_EQ(NamedEvent::Open("TxRxEv0"), nullptr);
    EXPECT_EQ(NamedEvent::Open("EvModem1"), nullptr);
}

TEST_F(EngineTest, AProcessKilledAloneLeavesBlocksThatTheNextStartRenews) {
    {
        ProbeProcess doomed;
        ASSERT_TRUE(doomed.Attached());
        const std::string window = doomed.Ask("win");
        ASSERT_EQ(doomed.Ask("create 0 0"), "1");
        doomed.Kill();
    }
    {
        // Inspected in a scope of its own so the stale view is closed before the next probe
        // starts.
        EngineBlocks stale;
        ASSERT_NE(stale.Log(), nullptr) << "the killed process left its blocks";
        EXPECT_EQ(stale.Log()->AttachCount, 1);
        EXPECT_NE(stale.Channel(0)->Owner, 0u);
    }
    ProbeProcess next;
    ASSERT_TRUE(next.Attached());
    EngineBlocks blocks;
    EXPECT_EQ(blocks.Log()->AttachCount, 1);
    EXPECT_EQ(blocks.Channel(0)->Owner, 0u);
    EXPECT_EQ(blocks.Channel(0)->Form, 0u);
    // A second plain attach line and no D_ line show the blocks were initialised again, not
    // joined.
    EXPECT_EQ(Count(LogText(), "DLL_ATTACH"), 2u) << "initialised afresh";
    EXPECT_EQ(Count(LogText(), "DLL_D_ATTACH"), 0u);
    ASSERT_FALSE(next.Ask("win").empty());
    EXPECT_EQ(next.Ask("create 0 0"), "1");
    EXPECT_EQ(next.Ask("events 0"), "0 1");
}

TEST_F(EngineTest, AKilledProcessAmongLiveOnesLosesItsChannelsAndItsCount) {
    ProbeProcess survivor;
    ASSERT_TRUE(survivor.Attached());
    ProbeProcess doomed;
    ASSERT_TRUE(doomed.Attached());
    ASSERT_FALSE(doomed.Ask("win").empty());
    ASSERT_FALSE(survivor.Ask("win").empty());
    ASSERT_EQ(doomed.Ask("create 0 1"), "1");
    // A second window asking for an owned channel becomes second owner and gets "0", not "1".
    ASSERT_EQ(survivor.Ask("create 0 1"), "0") << "second owner";
    doomed.Kill();

    ProbeProcess next;
    ASSERT_TRUE(next.Attached());
    EngineBlocks blocks;
    // Two live processes remain, the survivor and next; the killed one no longer counts.
    EXPECT_EQ(blocks.Log()->AttachCount, 2);
    // One D_ATTACH from the doomed probe joining the survivor, one from next.
    EXPECT_EQ(Count(LogText(), "DLL_D_ATTACH"), 2u) << "the live state was kept";
    // The channel died with its process, so nobody owns it any more.
    EXPECT_EQ(blocks.Channel(1)->Owner, 0u);
    EXPECT_EQ(blocks.Channel(1)->Owner2, 0u);
    EXPECT_EQ(blocks.Channel(1)->Form, 0u);
    ASSERT_FALSE(next.Ask("win").empty());
    EXPECT_EQ(next.Ask("create 0 1"), "1");
    // The channel window now belongs to the newest process.
    EXPECT_EQ(HandleProcessId(blocks.Channel(1)->Form), next.Pid());
}

TEST_F(EngineTest, OwnershipOfAChannelWithinOneProcess) {
    ProbeProcess probe;
    ASSERT_TRUE(probe.Attached());
    EngineBlocks blocks;
    _F_TxRx_mapping& record = *blocks.Channel(0);
    // Two windows of the same probe; the first argument of create and close picks between them.
    const uint32_t w0 = Hex(probe.Ask("win"));
    const uint32_t w1 = Hex(probe.Ask("win"));
    // Preset so the test can see that a new channel clears these fields.
    record.ModuleIP = 0x0A000001;
    record.ModuleIP2 = 0x0A000002;
    record.NotifyWnd = 77;

    EXPECT_EQ(probe.Ask("create 0 0"), "1");
    EXPECT_EQ(record.Owner, w0);
    EXPECT_EQ(HandleProcessId(record.Form), probe.Pid());
    EXPECT_EQ(record.NotifyWnd, 0u);
    EXPECT_EQ(record.ModuleIP, 0u);
    EXPECT_EQ(record.ModuleIP2, 0u);
    EXPECT_EQ(probe.Ask("table 0"), "1");
    const uint32_t form = record.Form;

    // The same window again becomes the second owner; a third caller is turned away.
    EXPECT_EQ(probe.Ask("create 0 0"), "0");
    EXPECT_EQ(record.Owner2, w0);
    // Owner2 already holds w0, so w1 is refused and nothing changes.
    EXPECT_EQ(probe.Ask("create 1 0"), "0");
    EXPECT_EQ(record.Owner2, w0);

    // A window that is neither owner gets "0" and the error text, and both owners stay.
    EXPECT_EQ(probe.Ask("close 1 0"), "0 CloseTxRx(0)|Not owner");
    EXPECT_EQ(record.Owner, w0);
    EXPECT_EQ(record.Owner2, w0);

    // Closing as second owner only gives up the second ownership.
    EXPECT_EQ(probe.Ask("close 0 0"), "0");
    EXPECT_EQ(record.Owner, w0);
    EXPECT_EQ(record.Owner2, 0u);
    EXPECT_EQ(record.Form, form);

    // The first owner's close promotes the second owner; the channel keeps running.
    EXPECT_EQ(probe.Ask("create 1 0"), "0");
    // Set again to show that promoting the second owner clears it.
    record.NotifyWnd = 77;
    EXPECT_EQ(probe.Ask("close 0 0"), "0");
    EXPECT_EQ(record.Owner, w1);
    EXPECT_EQ(record.Owner2, 0u);
    EXPECT_EQ(record.NotifyWnd, 0u);
    EXPECT_EQ(record.Form, form);
    char formText[16];
    // Uppercase hex is the form the iswindow command takes.
    std::snprintf(formText, sizeof formText, "%X", form);
    EXPECT_EQ(probe.Ask(std::string("iswindow ") + formText), "1");

    // The sole owner's close ends the channel.
    EXPECT_EQ(probe.Ask("close 1 0"), "1");
    EXPECT_EQ(record.Owner, 0u);
    EXPECT_EQ(record.Form, 0u);
    EXPECT_EQ(probe.Ask(std::string("iswindow ") + formText), "0");
    EXPECT_EQ(probe.Ask("table 0"), "none");
    EXPECT_EQ(probe.Ask("close 1 0"), "0 CloseTxRx(0)|Not owner");

    // An owner without a channel window.
    record.Owner = w1;
    EXPECT_EQ(probe.Ask("close 1 0"), "0 CloseTxRx(0)|No form");
    EXPECT_EQ(record.Owner, w1);
    record.Owner = 0;

    // Without a window the owner is recorded as all ones.
    EXPECT_EQ(probe.Ask("create - 2"), "1");
    EXPECT_EQ(blocks.Channel(2)->Owner, kNoWindow);
    EXPECT_EQ(probe.Ask("close - 2"), "1");
    EXPECT_EQ(blocks.Channel(2)->Owner, 0u);

    const std::string log = LogText();
    char line[64];
    // The log writes handles as lowercase hex padded to eight characters.
    std::snprintf(line, sizeof line, "CreateTxRx(%8x,0,new)", w0);
    EXPECT_EQ(Count(log, line), 1u) << line;
    std::snprintf(line, sizeof line, "CreateTxRx(%8x,0,second)", w0);
    EXPECT_EQ(Count(log, line), 1u) << line;
    std::snprintf(line, sizeof line, "CloseTxRx(%8x,0)", w1);
    // w1 closed at least three times above, so only a lower bound is checked.
    EXPECT_GE(Count(log, line), 3u) << line;
    EXPECT_EQ(Count(log, "CreateTxRx(ffffffff,2,new)"), 1u);
}

TEST_F(EngineTest, OwnersInTwoProcesses) {
    ProbeProcess first;
    ProbeProcess second;
    ASSERT_TRUE(first.Attached() && second.Attached());
    EngineBlocks blocks;
    _F_TxRx_mapping& record = *blocks.Channel(1);
    const uint32_t a = Hex(first.Ask("win"));
    const uint32_t b = Hex(second.Ask("win"));
    ASSERT_NE(a, b) << "handles of different processes never collide";

    EXPECT_EQ(first.Ask("create 0 1"), "1");
    const uint32_t form = record.Form;
    char formText[16];
    std::snprintf(formText, sizeof formText, "%X", form);
    EXPECT_EQ(second.Ask("create 0 1"), "0");
    EXPECT_EQ(record.Owner2, b);
    // The exchange table is reachable only in the process that runs the channel.
    EXPECT_EQ(first.Ask("table 1"), "1");
    EXPECT_EQ(second.Ask("table 1"), "none");
    EXPECT_EQ(second.Ask(std::string("iswindow ") + formText), "0");

    // The first owner leaves: the second owns the channel, which keeps running.
    EXPECT_EQ(first.Ask("close 0 1"), "0");
    EXPECT_EQ(record.Owner, b);
    EXPECT_EQ(record.Form, form);
    // The channel window stays alive in the first process after its owner leaves.
    EXPECT_EQ(first.Ask(std::string("iswindow ") + formText), "1");

    // The last owner closes from its own process; the channel's process lets it go.
    EXPECT_EQ(second.Ask("close 0 1"), "1");
    EXPECT_EQ(record.Owner, 0u);
    EXPECT_EQ(record.Form, 0u);
    // The first process, which holds the window, waits until it is gone before creating the
    // channel again.
    EXPECT_EQ(first.Ask(std::string("waitgone ") + formText), "1");
    EXPECT_EQ(first.Ask("create 0 1"), "1");
}

TEST_F(EngineTest, TimeoutMulReachesTheTableOfItsChannelOnly) {
    ProbeProcess probe;
    ASSERT_TRUE(probe.Attached());
    ASSERT_FALSE(probe.Ask("win").empty());
    ASSERT_EQ(probe.Ask("create 0 0"), "1");
    ASSERT_EQ(probe.Ask("create 0 1"), "1");

    // Each open channel has its own table entry; setting one leaves the other at its value.
    EXPECT_EQ(probe.Ask("timeout 5.0 0"), "ok");
    EXPECT_EQ(probe.Ask("table 0"), "5");
    EXPECT_EQ(probe.Ask("table 1"), "1");
    EXPECT_EQ(probe.Ask("timeout 2.5 1"), "ok");
    EXPECT_EQ(probe.Ask("table 1"), "2.5");
    EXPECT_EQ(probe.Ask("table 0"), "5");
    EXPECT_EQ(probe.Ask("timeout 1.0 0"), "ok");
    EXPECT_EQ(probe.Ask("table 0"), "1");
    // Channels that are not open and bad indices are ignored.
    EXPECT_EQ(probe.Ask("timeout 3.0 2"), "ok");
    EXPECT_EQ(probe.Ask("timeout 3.0 7"), "ok");
    EXPECT_EQ(probe.Ask("table 2"), "none");
}

TEST_F(EngineTest, VisibilityIsStoredInTheRecord) {
    ProbeProcess probe;
    ASSERT_TRUE(probe.Attached());
    EngineBlocks blocks;
    EXPECT_EQ(probe.Ask("visible 0"), "0");
    EXPECT_EQ(probe.Ask("show 1 0"), "ok");
    // The probe's call writes the flag into the shared record, where the test reads it.
    EXPECT_EQ(blocks.Channel(0)->Visible, 1);
    EXPECT_EQ(probe.Ask("visible 0"), "1");
    EXPECT_EQ(probe.Ask("visible 1"), "0");
    EXPECT_EQ(probe.Ask("show 1 3"), "ok");
    // Showing channel 3 leaves the answer for channel 3 at "0".
    EXPECT_EQ(probe.Ask("visible 3"), "0");
}

TEST_F(EngineTest, AForkedChildIsNotAttachedAndItsExitDetachesNothing) {
    ProbeProcess probe;
    ASSERT_TRUE(probe.Attached());
    EXPECT_EQ(probe.Ask("fork"), "0");
    EngineBlocks blocks;
    ASSERT_NE(blocks.Log(), nullptr);
    EXPECT_EQ(blocks.Log()->AttachCount, 1);
    // "DETTACH" matches both the plain and the D_ detach lines, so neither was written.
    EXPECT_EQ(Count(LogText(), "DETTACH"), 0u);
}

} // namespace
} // namespace vx::test
