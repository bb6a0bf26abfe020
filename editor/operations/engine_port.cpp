/*
 * Adapts the engine loaded in this process to ChannelPort: each call forwards to the matching
 * engine entry point for the channel index, and EnginePort hands out one function-local instance
 * shared by every caller.
 */
#include "common/framing/gprs.h"
#include "editor/operations/exchange_host.h"
#include "engine/attach.h"

namespace vx {

namespace {

// The engine loaded in this process, reached through its entry points and shared blocks.
class LoadedEnginePort : public ChannelPort {
public:
    _F_TxRx_mapping* Record(int index) override { return TxRxMapp(index); }
    TOrv_GPRS* Table(int index) override {
        const _F_TxRx_mapping* record = TxRxMapp(index);
        // A channel with no record, or whose record has Form 0, has no exchange table, so null is
        // returned without asking the engine.
        return record == nullptr || record->Form == 0 ? nullptr
                                                      : ChannelExchangeTable(record->Form);
    }
    EventBase* DoneEvent(int index) override { return ChannelDoneEvent(index); }
    bool Create(uint32_t owner, int index) override { return CreateTxRx(owner, index); }
    bool Close(uint32_t owner, int index) override { return CloseTxRx(owner, index); }
    void SetTimeoutMul(double factor, int index) override { TimeoutMul(factor, index); }
};

} // namespace

ChannelPort& EnginePort() {
    static LoadedEnginePort port;
    return port;
}

} // namespace vx
