#pragma once

#include "common/platform/event.h"
#include "common/platform/handle_table.h"
#include "engine/shared_state.h"
#include "engine/vx1_export.h"

#include <cstdint>

class TOrv_GPRS;

// The engine's entry points. Channels are numbered 0..2; owners are window handles of the
// handle table (0 = no window, recorded as 0xFFFFFFFF). None of them throws.

// Opens the channel for `owner`: true when a new channel was started, false when the
// channel was already open (the caller then shares it as second owner) or could not start.
VX1_API bool CreateTxRx(vx::WindowHandle owner, int index);
// Gives up the caller's ownership; true when the channel was closed.
VX1_API bool CloseTxRx(vx::WindowHandle owner, int index);
// The requested visibility of the channel's monitor window (0 when the engine has no view).
VX1_API uint8_t VisibleTxRx(int index);
VX1_API void ShowTxRx(uint8_t visible, int index);
// Sets the time-out multiplier of the channel's exchange table (and, on channel 0, the
// modem thread's poll multiplier).
VX1_API void TimeoutMul(double factor, int index);

namespace vx {

// The engine is attached in this process.
VX1_API bool EngineAttached();
// This process's views of the user block and of a channel block; null when not attached.
VX1_API _F_Log_mapping* LogMapp();
VX1_API _F_TxRx_mapping* TxRxMapp(int index);
// The exchange table of the channel whose record holds `form`; null unless that channel runs
// in this process. Valid until the channel is closed.
VX1_API TOrv_GPRS* ChannelExchangeTable(uint32_t form);
// This process's handles of the channel's completion event and modem event.
VX1_API EventBase* ChannelDoneEvent(int index);
VX1_API EventBase* ChannelModemEvent(int index);

} // namespace vx
