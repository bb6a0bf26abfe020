#include "engine/txrx_channel.h"

#include <QAbstractEventDispatcher>
#include <QTimerEvent>

namespace vx {

TxRxChannel::TxRxChannel(WindowHandle owner, int index, _F_TxRx_mapping* record)
    : index_(index), record_(record), owner_(owner) {
    // Without an event loop on this thread there are no ticks; the entry points still
    // tidy up on every call.
    if (QAbstractEventDispatcher::instance() != nullptr) {
        timer_.start(kTickMs, this);
    }
}

TxRxChannel::~TxRxChannel() {
    timer_.stop();
}

void TxRxChannel::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (tick_) {
        tick_();
    }
}

std::unique_ptr<TxRxChannel> CreateChannelWindow(WindowHandle owner, int index,
                                                 _F_TxRx_mapping* record) {
    auto channel = std::make_unique<TxRxChannel>(owner, index, record);
    if (channel->Handle() == 0) {
        return nullptr;
    }
    return channel;
}

} // namespace vx
