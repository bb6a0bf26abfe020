/*
 * Tests the event primitives: local Event and NamedEvent behind the shared EventBase interface,
 * and WaitAny over a list of them. A parameterised suite runs the same set, wait and reset checks
 * over all four combinations of local or named and auto or manual reset. Other tests cover named
 * events shared by name within a process and across fork, and the index WaitAny picks. Each test
 * with named events creates a SharedHome first; the names depend on it, since SharedName differs
 * between two homes.
 */
#include "common/platform/event.h"
#include "common/platform/shared_name.h"
#include "tests/support/shared_home.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vx {
namespace {

using test::SharedHome;

// Generous bound for waits that must succeed; only a broken event ever reaches it.
constexpr uint32_t kSure = 10000;

// name serves as the gtest suffix and as part of the event name; named picks NamedEvent, and
// manual picks the reset mode.
struct Kind {
    const char* name;
    bool named;
    bool manual;
};

class EventKinds : public ::testing::TestWithParam<Kind> {
protected:
    // Named events are created as "k." plus the kind name, so each parameter gets its own name.
    std::unique_ptr<EventBase> Make(bool initial) {
        if (GetParam().named) {
            return NamedEvent::Create(std::string("k.") + GetParam().name, GetParam().manual,
                                      initial);
        }
        return std::make_unique<Event>(GetParam().manual, initial);
    }

    // As a member, home_ is constructed before the test body runs and outlives every event Make
    // creates.
    SharedHome home_;
};

TEST_P(EventKinds, SetWaitResetFollowTheResetMode) {
    std::unique_ptr<EventBase> event = Make(false);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->ManualReset(), GetParam().manual);
    EXPECT_FALSE(event->IsSet());
    EXPECT_FALSE(event->Wait(0));
    // A 30 ms timed wait on an unset event must time out rather than succeed.
    EXPECT_FALSE(event->Wait(30));

    event->Set();
    EXPECT_TRUE(event->IsSet());
    EXPECT_TRUE(event->IsSet()) << "looking does not consume";
    EXPECT_TRUE(event->Wait(0));
    // An auto-reset event is consumed by the wait, a manual-reset one stays signalled.
    EXPECT_EQ(event->IsSet(), GetParam().manual);
    // For example, a manual event returns true twice in a row from Wait(0), while an auto event
    // returns true and then false.
    EXPECT_EQ(event->Wait(0), GetParam().manual);

    event->Set();
    // Reset clears a pending signal in both modes.
    event->Reset();
    EXPECT_FALSE(event->IsSet());
    EXPECT_FALSE(event->Wait(0));
}

TEST_P(EventKinds, InitialStateAndWakeFromAnotherThread) {
    std::unique_ptr<EventBase> initiallySet = Make(true);
    EXPECT_TRUE(initiallySet->Wait(0));

    std::unique_ptr<EventBase> event = Make(false);
    // The 20 ms sleep makes it likely that the main thread is already blocked in the infinite wait
    // when Set happens.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event->Set();
    });
    EXPECT_TRUE(event->Wait(kInfinite));
    setter.join();
}

// Both threads wait up to 300 ms, and Set comes after 50 ms. A manual event releases both (count
// 2). An auto event releases one, and the other times out (count 1).
TEST_P(EventKinds, ManualResetReleasesEveryWaiterAutoResetOnlyOne) {
    std::unique_ptr<EventBase> event = Make(false);
    std::atomic<int> released{0};
    std::thread first([&] { released += event->Wait(300) ? 1 : 0; });
    std::thread second([&] { released += event->Wait(300) ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    event->Set();
    first.join();
    second.join();
    EXPECT_EQ(released.load(), GetParam().manual ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Events, EventKinds,
    ::testing::Values(Kind{"LocalAuto", false, false}, Kind{"LocalManual", false, true},
                      Kind{"NamedAuto", true, false}, Kind{"NamedManual", true, true}),
    [](const ::testing::TestParamInfo<Kind>& kind) { return std::string(kind.param.name); });

TEST(NamedEvent, CreateOpensAnExistingEventAndSharesItsState) {
    SharedHome home;
    bool existed = true;
    // existed reports whether the name was already present; a first creation gives false.
    std::unique_ptr<NamedEvent> first = NamedEvent::Create("shared", true, false, &existed);
    ASSERT_TRUE(first);
    EXPECT_FALSE(existed);

    // The second creator gets the existing event: its mode and state win.
    std::unique_ptr<NamedEvent> second = NamedEvent::Create("shared", false, true, &existed);
    ASSERT_TRUE(second);
    EXPECT_TRUE(existed);
    EXPECT_TRUE(second->ManualReset());
    EXPECT_FALSE(second->IsSet());

    std::unique_ptr<NamedEvent> opened = NamedEvent::Open("shared");
    ASSERT_TRUE(opened);
    first->Set();
    EXPECT_TRUE(opened->IsSet());
    // A reset through one handle is seen through another, which shows the state is shared rather
    // than copied.
    opened->Reset();
    EXPECT_FALSE(second->IsSet());

    EXPECT_EQ(NamedEvent::Open("absent"), nullptr);
    std::unique_ptr<NamedEvent> gone = NamedEvent::Create("gone", false, false);
    ASSERT_TRUE(gone);
    // Unlink drops the name, so a later Open of "gone" fails.
    EXPECT_TRUE(gone->Unlink());
    EXPECT_EQ(NamedEvent::Open("gone"), nullptr);
    EXPECT_TRUE(NamedEvent::Remove("shared"));
    EXPECT_EQ(NamedEvent::Open("shared"), nullptr);
    // Holders of a removed event keep using it.
    second->Set();
    EXPECT_TRUE(first->IsSet());
}

TEST(NamedEvent, NamesDependOnTheSettingsFolder) {
    std::string firstName;
    {
        SharedHome home;
        firstName = SharedName("ev.x");
        // The name must start with "/vx.", the user id and a dot.
        EXPECT_EQ(firstName.rfind("/vx." + std::to_string(getuid()) + ".", 0), 0u);
        ASSERT_TRUE(NamedEvent::Create("x", false, false));
    }
    SharedHome other;
    EXPECT_NE(SharedName("ev.x"), firstName);
    // An event created under the first home cannot be opened under the second.
    EXPECT_EQ(NamedEvent::Open("x"), nullptr);
}

TEST(NamedEvent, SignalsCrossProcesses) {
    SharedHome home;
    // Two auto-reset events form a ping-pong: the parent signals to.child, and the child answers
    // on to.parent.
    std::unique_ptr<NamedEvent> toChild = NamedEvent::Create("to.child", false, false);
    std::unique_ptr<NamedEvent> toParent = NamedEvent::Create("to.parent", false, false);
    ASSERT_TRUE(toChild && toParent);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens the events by name (as an unrelated process would) and answers.
        std::unique_ptr<NamedEvent> in = NamedEvent::Open("to.child");
        std::unique_ptr<NamedEvent> out = NamedEvent::Open("to.parent");
        // Any failure in the child ends it with status 2. _exit skips atexit handlers and static
        // destructors in the forked copy of the test process.
        if (!in || !out || !in->Wait(kSure)) {
            _exit(2);
        }
        out->Set();
        _exit(0);
    }
    toChild->Set();
    EXPECT_TRUE(toParent->Wait(kSure));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(toChild->IsSet()) << "the child's wait consumed the signal";
}

TEST(WaitAny, ReturnsTheSignalledIndexAmongNamedAndLocalEvents) {
    SharedHome home;
    Event local0;
    std::unique_ptr<NamedEvent> named1 = NamedEvent::Create("any.1", false, false);
    Event local2(true, false);
    std::unique_ptr<NamedEvent> named3 = NamedEvent::Create("any.3", false, false);
    ASSERT_TRUE(named1 && named3);

    // Nothing is set, so both the zero-timeout and the 30 ms call return -1.
    EXPECT_EQ(WaitAny({local0, *named1, local2, *named3}, 0), -1);
    EXPECT_EQ(WaitAny({local0, *named1, local2, *named3}, 30), -1);

    named3->Set();
    EXPECT_EQ(WaitAny({local0, *named1, local2, *named3}, 0), 3);
    // named3 is auto-reset, so being picked consumed its signal.
    EXPECT_FALSE(named3->IsSet());

    // Several signalled: the lowest index wins and only that one is consumed.
    named1->Set();
    local0.Set();
    // Both 0 and 1 are set, and 0 is returned. named1 stays set, so the next call returns 1.
    EXPECT_EQ(WaitAny({local0, *named1, local2, *named3}, kSure), 0);
    EXPECT_TRUE(named1->IsSet());
    EXPECT_EQ(WaitAny({local0, *named1, local2, *named3}, kSure), 1);

    // A manual-reset event stays signalled after WaitAny returns it.
    local2.Set();
    EXPECT_EQ(WaitAny({local0, *named1, local2, *named3}, kSure), 2);
    EXPECT_TRUE(local2.IsSet());
}

TEST(WaitAny, WakesWhenAnotherThreadSignalsANamedOrLocalEvent) {
    SharedHome home;
    // Round 0 signals the local event and round 1 the named one; fresh events are made each round.
    for (int target : {0, 1}) {
        Event local;
        std::unique_ptr<NamedEvent> named = NamedEvent::Create("wake", false, false);
        ASSERT_TRUE(named);
        std::thread setter([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (target == 0) {
                local.Set();
            } else {
                named->Set();
            }
        });
        EXPECT_EQ(WaitAny({local, *named}, kInfinite), target);
        setter.join();
    }
}

TEST(WaitAny, TheSlicedFallbackBehavesTheSame) {
    SharedHome home;
    // The switch is process-wide and is turned back off at the end of the test.
    UseSlicedWaitAny(true);
    Event local;
    std::unique_ptr<NamedEvent> named = NamedEvent::Create("sliced", false, false);
    ASSERT_TRUE(named);
    EXPECT_EQ(WaitAny({local, *named}, 20), -1);
    named->Set();
    EXPECT_EQ(WaitAny({local, *named}, 0), 1);
    EXPECT_FALSE(named->IsSet());
    // A signal on an event other than the first one is noticed within a slice.
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        named->Set();
    });
    EXPECT_EQ(WaitAny({local, *named}, kInfinite), 1);
    setter.join();
    UseSlicedWaitAny(false);
}

TEST(WaitAny, RefusesAnEmptyList) {
    // An empty list gives -1 even with a zero timeout.
    EXPECT_EQ(WaitAny(std::span<EventBase* const>(), 0), -1);
}

} // namespace
} // namespace vx
