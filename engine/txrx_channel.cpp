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
    OnTick();
    if (tick_) {
        tick_();
    }
}

} // namespace vx
