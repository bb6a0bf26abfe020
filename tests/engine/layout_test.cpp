/*
 * Pins the byte layout of the two records shared between processes at compile time, then tests the
 * name and timing helpers declared beside them. Each VX_FIELD line expands to two static_asserts,
 * so a moved or resized field stops the build instead of failing at run time. The runtime tests
 * check the per-channel mapping and event names and the poll multiplier derived from a time-out
 * factor.
 */
#include "engine/shared_state.h"

#include <gtest/gtest.h>

#include <cstddef>

// The records cross process boundaries: every field keeps its offset and width.
#define VX_FIELD(type, field, offset, width)                                                       \
    static_assert(offsetof(type, field) == (offset), #field " offset");                            \
    static_assert(sizeof(type::field) == (width), #field " width")

// Only the listed fields are pinned: the bytes between the end of UserName at 18 and AttachCount
// at 68 are left free by this table.
VX_FIELD(_F_Log_mapping, Level, 0, 4);
VX_FIELD(_F_Log_mapping, UserName, 4, 14);
VX_FIELD(_F_Log_mapping, AttachCount, 68, 4);
VX_FIELD(_F_Log_mapping, Lock, 72, 24);
VX_FIELD(_F_Log_mapping, Processes, 128, 256);

VX_FIELD(_F_TxRx_mapping, Owner, 0, 4);
VX_FIELD(_F_TxRx_mapping, Owner2, 4, 4);
VX_FIELD(_F_TxRx_mapping, Form, 8, 4);
VX_FIELD(_F_TxRx_mapping, NotifyWnd, 12, 4);
VX_FIELD(_F_TxRx_mapping, DoneEvent, 16, 4);
VX_FIELD(_F_TxRx_mapping, DoneEvent2, 20, 4);
VX_FIELD(_F_TxRx_mapping, ModemEvent, 24, 4);
VX_FIELD(_F_TxRx_mapping, Lock, 28, 24);
VX_FIELD(_F_TxRx_mapping, EventName, 52, 12);
// Four 2-byte status and request words fill bytes 64 to 71. ModuleIP starts at 80, so bytes 72 to
// 79 are not pinned.
VX_FIELD(_F_TxRx_mapping, Sts, 64, 2);
VX_FIELD(_F_TxRx_mapping, Rq, 66, 2);
VX_FIELD(_F_TxRx_mapping, GPRS, 68, 2);
VX_FIELD(_F_TxRx_mapping, GSM, 70, 2);
VX_FIELD(_F_TxRx_mapping, ModuleIP, 80, 4);
VX_FIELD(_F_TxRx_mapping, ModuleIP2, 84, 4);
VX_FIELD(_F_TxRx_mapping, ServerIP, 88, 4);
VX_FIELD(_F_TxRx_mapping, LocalIP, 92, 4);
VX_FIELD(_F_TxRx_mapping, ScriptPos, 96, 2);
VX_FIELD(_F_TxRx_mapping, CallActive, 98, 1);
VX_FIELD(_F_TxRx_mapping, LoggedOn, 99, 1);
VX_FIELD(_F_TxRx_mapping, GprsOn, 100, 1);
VX_FIELD(_F_TxRx_mapping, PppUp, 101, 1);
// Offset 102 is skipped, so the one-byte flags are not one unbroken run.
VX_FIELD(_F_TxRx_mapping, Dialing, 103, 1);
VX_FIELD(_F_TxRx_mapping, Connected, 104, 1);
VX_FIELD(_F_TxRx_mapping, OnLine, 105, 1);
VX_FIELD(_F_TxRx_mapping, Voice, 106, 1);
VX_FIELD(_F_TxRx_mapping, Visible, 107, 1);
VX_FIELD(_F_TxRx_mapping, Internet, 108, 1);
VX_FIELD(_F_TxRx_mapping, SocketUDP, 109, 1);
VX_FIELD(_F_TxRx_mapping, VoiceNumber, 110, 16);
VX_FIELD(_F_TxRx_mapping, DataNumber, 126, 16);
VX_FIELD(_F_TxRx_mapping, CallerId, 142, 16);
VX_FIELD(_F_TxRx_mapping, StatusText, 206, 32);
// Request and Reply sit back to back: 238 + 4096 = 4334, where Reply starts, and 4334 + 4098 =
// 8432, where ReplyLen starts.
VX_FIELD(_F_TxRx_mapping, Request, 238, 4096);
VX_FIELD(_F_TxRx_mapping, Reply, 4334, 4098);
VX_FIELD(_F_TxRx_mapping, ReplyLen, 8432, 4);
VX_FIELD(_F_TxRx_mapping, RequestLen, 8436, 4);
VX_FIELD(_F_TxRx_mapping, TxMark, 8440, 1);
VX_FIELD(_F_TxRx_mapping, RxMark, 8441, 1);

namespace vx {
namespace {

TEST(SharedState, NamesAndIds) {
    EXPECT_EQ(TxRxMappingName(0), "F_TxRx0");
    EXPECT_EQ(TxRxMappingName(2), "F_TxRx2");
    // The completion event of channel n is TxRxEv<n>, its modem event EvModem<n+1>.
    EXPECT_EQ(EngineEventName(DoneEventId(0)), "TxRxEv0");
    EXPECT_EQ(EngineEventName(DoneEventId(2)), "TxRxEv2");
    EXPECT_EQ(EngineEventName(ModemEventId(0)), "EvModem1");
    EXPECT_EQ(EngineEventName(ModemEventId(2)), "EvModem3");
    // An id of 0 and the id 0x0300 both give an empty name rather than failing.
    EXPECT_EQ(EngineEventName(0), "");
    EXPECT_EQ(EngineEventName(0x0300), "");
}

TEST(SharedState, ModemPollMultiplierOfATimeOutFactor) {
    const struct {
        double factor;
        int multiplier;
    } cases[] = {{1.0, 1}, {5.0, 15}, {2.5, 7}, {0.5, 1}, {1.1, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(ModemPollMultiplier(c.factor), c.multiplier) << c.factor;
    }
}

} // namespace
} // namespace vx
