/*
 * Runs one transmission channel. It owns the queues and either the serial-port, receive, transmit,
 * modem and link threads or, in socket mode, a UDP socket and the link thread, and it shows their
 * traffic in a TTxRxMonitor. The constructor loads texts, builds everything through SetThreads and
 * opens the named events, then resumes the threads unless the port init failed. Threads reach the
 * window by posting messages: OnTick posts show/hide, watchdog and display messages, and event()
 * serves them, with DrainDisplay emptying the display queue. CloseChannel runs once and stops the
 * threads before Release frees the queues and events they use.
 */
#include "engine/channel/txrx_wnd.h"

#include "common/dialogs/info.h"
#include "common/dialogs/language_font.h"
#include "common/platform/message_window.h"
#include "common/platform/utf8.h"
#include "common/services/comm.h"
#include "common/services/log.h"
#include "common/services/settings.h"
#include "engine/channel/display_format.h"
#include "engine/channel/rcv.h"
#include "engine/channel/xmt.h"
#include "engine/link/create_link_thread.h"
#include "engine/modem/create_modem_thread.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>
#include <QUdpSocket>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vx {

namespace {

// Record count and record size of the Tx, Rx, Rt and Gi queues; the IP queue uses the same size,
// and a datagram must be smaller than kQueueBytes to be queued.
constexpr uint16_t kQueueRecords = 32;
constexpr uint16_t kQueueBytes = 4096;
constexpr uint16_t kIpRecords = 64;
// The display queue holds more records but shorter ones; DrainDisplay reads into a buffer one byte
// larger than kDspBytes.
constexpr uint16_t kDspRecords = 64;
constexpr uint16_t kDspBytes = 1600;
// Length limits for the server setting, whose buffer is four times this plus one, and for the host
// name shown in the caption.
constexpr size_t kServerChars = 256;
constexpr size_t kHostChars = 128;
// How long Invoke sleeps between checks of the closing flag while it waits for its call.
constexpr uint32_t kInvokeSliceMs = 50;

// Key and default text; texts_ is filled from kTexts by position, so texts_[i] matches kTexts[i].
struct DefaultText {
    const char* key;
    const char* text;
};

// Texts of section "VX_TxRxWnd".
constexpr DefaultText kTexts[] = {
    {"INF_10", "Oczekiwanie!"},
    {"INF_11", "na zakończenie"},
    {"INF_12", "wątku"},
    {"INF_13", "obsługi GPRS"},
    {"INF_14", "Obsługi GSM"},
    {"INF_15", "Nadawania"},
    {"INF_16", "Odbierania"},
    {"INF_17", "Portu Rs-232"},
    {"INF_18", "Port odłączony"},
    {"INF_20", "Kanał GPRS"},
    {"INF_21", "Port lokalny"},
    {"INF_22", "Com"},
    {"INF_23", "Komputer lokalny"},
    {"INF_30", "wątek Comm zawieszony"},
    {"INF_31", "pętla TxRx nieaktywna"},
    {"INF_32", "wątek TxRx zawieszony"},
    {"INF_33", "wątek Tx zawieszony"},
    {"INF_34", "wątek Rx zawieszony"},
};
// SetLang sizes its pointer array from this count plus one slot left null, so texts_ must stay the
// same length.
static_assert(std::size(kTexts) == 18);

// A call handed to the window thread; whoever moves it out of Pending owns it.
struct InvokeCall {
    // Pending until either the window thread starts it or the waiting caller withdraws it; both
    // change the state under lock, so only one side leaves Pending.
    enum State { Pending, Running, Done, Cancelled };
    explicit InvokeCall(const std::function<void()>& f) : call(f) {}
    std::function<void()> call;
    std::mutex lock;
    std::condition_variable changed;
    State state = Pending;
};

// QHostAddress reads the number in host order, so 0xC0A80001 prints as 192.168.0.1.
QString Dotted(uint32_t address) {
    return QHostAddress(address).toString();
}

// "Modem_X%d" and its kin: the name followed by the channel number.
std::string Format(const char* name, int value) {
    // Format("Modem_X", 2) gives "Modem_X2"; the position methods pass the index plus one, so
    // channel 0 uses the keys ending in 1.
    return std::string(name) + std::to_string(value);
}

// Relaxed atomic access to single-byte flags of the channel record, which other threads change at
// the same time; it orders no other memory.
uint8_t Load(uint8_t& field) {
    return std::atomic_ref<uint8_t>(field).load(std::memory_order_relaxed);
}

void Store(uint8_t& field, uint8_t value) {
    std::atomic_ref<uint8_t>(field).store(value, std::memory_order_relaxed);
}

} // namespace

// Copies each default key and text into texts_, cut to the size of the fields.
TTxRxFrm::TTxRxFrm(WindowHandle owner, int index, _F_TxRx_mapping* record)
    : TxRxChannel(owner, index, record) {
    for (size_t i = 0; i < texts_.size(); ++i) {
        std::snprintf(texts_[i].Key, sizeof texts_[i].Key, "%s", kTexts[i].key);
        std::snprintf(texts_[i].Text, sizeof texts_[i].Text, "%s", kTexts[i].text);
    }
    TTxRxMonitor::Handlers handlers;
    // Init disables its own button, sets ReInit, stores 0 into ScriptPos and, when GPRS is
    // non-zero, also requests TXRX_RQ_PPP_LOGOUT.
    handlers.init = [this] {
        monitor_->Init->setEnabled(false);
        modem_.ReInit = true;
        std::atomic_ref<uint16_t>(TrMapp().ScriptPos).store(0);
        if (std::atomic_ref<int16_t>(TrMapp().GPRS).load() != 0) {
            std::atomic_ref<uint16_t>(TrMapp().Rq).store(TXRX_RQ_PPP_LOGOUT);
        }
    };
    // As ShowTxRx(0, index): the window hides on the next tick.
    handlers.hide = [this] { Store(TrMapp().Visible, 0); };
    // Saves the geometry on every close attempt; while the channel is not closing, the close is
    // refused and becomes a hide on the next tick.
    handlers.closeQuery = [this] {
        StorePosition();
        if (!Closing()) {
            // Only the editor closes a channel; the user's close hides the window.
            Store(TrMapp().Visible, 0);
            return false;
        }
        return true;
    };
    // Channel 0 applies the cable layout again each time it is shown.
    handlers.shown = [this] {
        if (TxRxChannel::Index() == 0) {
            monitor_->UseCableLayout();
        }
    };
    handlers.hidden = [this] { StorePosition(); };
    // The monitor must exist before SetLang and SetThreads, because both use it.
    monitor_ = std::make_unique<TTxRxMonitor>(std::move(handlers));
    monitor_->Archiwum->clear();

    SetLang();
    SetThreads();

    // When a named event cannot be opened, modemEvent_ or doneEvent_ is left unchanged.
    const std::string modemName = EngineEventName(ModemEventId(index));
    namedModem_ = NamedEvent::Open(modemName);
    if (namedModem_) {
        modemEvent_ = namedModem_.get();
    }
    namedDone_ = NamedEvent::Open(EngineEventName(record->DoneEvent2));
    if (namedDone_) {
        doneEvent_ = namedDone_.get();
    }

    SetCaption();
    Store(TrMapp().CallActive, 0);
    // The natural size becomes the minimum, so RestorePosition never shrinks the window below its
    // content.
    monitor_->adjustSize();
    monitor_->setMinimumSize(monitor_->size());
    RestorePosition();

    // A watchdog slot is watched only if its thread exists; the modem thread covers slots 1 and 2.
    watchdog_.SetWatched(0, comm_ != nullptr);
    watchdog_.SetWatched(1, modemThread_ != nullptr);
    watchdog_.SetWatched(2, modemThread_ != nullptr);
    watchdog_.SetWatched(3, xmt_ != nullptr);
    watchdog_.SetWatched(4, rcv_ != nullptr);
    watchdog_.Restart();

    if (failed_) {
        // The entry point closes the channel again at once; nothing is started.
        return;
    }
    // The port thread is resumed and marked active first, then the receive, transmit, modem and
    // link threads, each only if it was created.
    if (comm_) {
        comm_->Resume();
        comm_->Active = 1;
        commStarted_ = true;
    }
    for (auto* thread : {&rcv_, &xmt_, &modemThread_, &link_}) {
        if (*thread) {
            (*thread)->Resume();
        }
    }
}

TTxRxFrm::~TTxRxFrm() {
    // Sets the closing flag first, so an Invoke still pending from a worker withdraws instead of
    // holding up the stop.
    SetClosing();
    CloseChannel();
}

// Linear search by key; an unknown key comes back as itself, so a missing text shows its key.
QString TTxRxFrm::Text(const char* key) const {
    for (const TLangEntry& entry : texts_) {
        if (std::strcmp(entry.Key, key) == 0) {
            return QString::fromUtf8(entry.Text);
        }
    }
    return QString::fromUtf8(key);
}

void TTxRxFrm::SetLang() {
    // One slot more than there are texts, left null.
    TLangEntry* entries[std::size(kTexts) + 1] = {};
    for (size_t i = 0; i < texts_.size(); ++i) {
        entries[i] = &texts_[i];
    }
    ApplyLanguage(monitor_.get(), "VX_TxRxWnd", entries);
    // A language file without one of these texts keeps the default.
    for (size_t i = 0; i < texts_.size(); ++i) {
        if (texts_[i].Text[0] == '\0') {
            std::snprintf(texts_[i].Text, sizeof texts_[i].Text, "%s", kTexts[i].text);
        }
    }
}

void TTxRxFrm::SetThreads() {
    const int index = TxRxChannel::Index();
    _F_TxRx_mapping& record = TrMapp();
    failed_ = false;
    // Tx, Rx, Rt and Gi share one size and IP holds more records; Dsp also gets this window's
    // handle and TXRX_MSG_DISPLAY.
    tx_ = std::make_unique<TOrv_Queue>("Tx", kQueueRecords, kQueueBytes);
    rx_ = std::make_unique<TOrv_Queue>("Rx", kQueueRecords, kQueueBytes);
    rt_ = std::make_unique<TOrv_Queue>("Rt", kQueueRecords, kQueueBytes);
    gi_ = std::make_unique<TOrv_Queue>("Gi", kQueueRecords, kQueueBytes);
    ip_ = std::make_unique<TOrv_Queue>("IP", kIpRecords, kQueueBytes);
    dsp_ = std::make_unique<TOrv_Queue>("Dsp", kDspRecords, kDspBytes, Handle(),
                                        static_cast<uint16_t>(TXRX_MSG_DISPLAY));
    if (index == 0) {
        dsp_->WholeRecords = true;
    }
    // Channel 0 is the RS-232 cable; the socket belongs to the GPRS channels.
    socketMode_ = index != 0 && GET_INT_KEY("Settings", "SocketUDP", 0) != 0;
    Store(record.SocketUDP, socketMode_ ? 1 : 0);
    Store(record.Internet, GET_INT_KEY("Settings", "Internet", 0) != 0 ? 1 : 0);
    if (socketMode_) {
        dsp_->WholeRecords = true;
        monitor_->UseSocketLayout();
        OpenSocket();
    }
    // Channel 0 reads its port from RS_Com and the others from ModemCom; both default to 1, and 0
    // means no port.
    port_ = GET_INT_KEY("Settings", index == 0 ? "RS_Com" : "ModemCom", 1);
    for (uint8_t* flag : {&record.LoggedOn, &record.GprsOn, &record.Dialing, &record.Connected,
                          &record.OnLine, &record.Voice}) {
        Store(*flag, 0);
    }
    // Socket mode needs only the link thread: no port, receive, transmit or modem thread is made,
    // so those watchdog slots stay unwatched.
    if (socketMode_) {
        std::lock_guard lock(Lock());
        link_ = CreateLinkThread(*this);
        return;
    }
    // With port 0 no TComm is made, yet the receive, transmit, modem and link threads are still
    // created, and event() never shows the window.
    noPort_ = port_ == 0;
    if (!noPort_) {
        std::lock_guard lock(Lock());
        // The port thread gets pointers to watch_.CommAlive, watch_.CommStep and the record's
        // GprsOn; the Rt and Gi queues are handed over after it is built.
        comm_ = std::make_unique<TComm>(monitor_.get(), port_, &watch_.CommAlive, &watch_.CommStep,
                                        &record.GprsOn, true);
        comm_->RtQueue = rt_.get();
        comm_->GiQueue = gi_.get();
    }
    watch_.CommStep = 0;
    {
        std::lock_guard lock(Lock());
        rcv_ = std::make_unique<TRcv>(*this, watch_.RcvStep, watch_.RcvAlive);
        xmt_ = std::make_unique<TXmt>(*this, watch_.XmtStep, watch_.XmtAlive);
        modemThread_ = CreateModemThread(*this);
        link_ = CreateLinkThread(*this);
    }
    // A port whose init failed sets failed_, and the constructor then resumes nothing.
    failed_ = comm_ != nullptr && comm_->InitFailed != 0;
}

// Binds to every IPv4 address unless VX_UDP_BIND names one; ShareAddress and ReuseAddressHint let
// other sockets bind the same port.
void TTxRxFrm::OpenSocket() {
    udp_ = std::make_unique<QUdpSocket>();
    QHostAddress local = QHostAddress::AnyIPv4;
    if (const char* bind = std::getenv("VX_UDP_BIND"); bind != nullptr && *bind != '\0') {
        local = QHostAddress(QString::fromUtf8(bind));
    }
    // A failed bind is logged and shown in panel 1, but the socket is kept and readyRead is still
    // connected.
    if (!udp_->bind(local, kUdpPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        const std::string text =
            "NMUDP :" + std::to_string(kUdpPort) + " " + udp_->errorString().toStdString();
        Log(static_cast<int16_t>(TxRxChannel::Index()), text.c_str());
        monitor_->SetPanel(1, udp_->errorString().left(int(kStatusChars)));
    }
    connect(udp_.get(), &QUdpSocket::readyRead, this, [this] { ReadDatagrams(); });
}

void TTxRxFrm::ReadDatagrams() {
    while (udp_->hasPendingDatagrams()) {
        // The size is read before receiveDatagram takes the datagram, which it cuts to
        // kQueueBytes; the check below drops datagrams of that size or more.
        const qint64 size = udp_->pendingDatagramSize();
        const QNetworkDatagram datagram = udp_->receiveDatagram(kQueueBytes);
        // Anything that does not fit a queue record is read and dropped, so that the
        // datagrams behind it still arrive.
        if (size <= 0 || size >= kQueueBytes) {
            continue;
        }
        Store(TrMapp().RxMark, 1);
        bool ok = false;
        // A sender with no IPv4 address is queued as address 0.
        const uint32_t sender = datagram.senderAddress().toIPv4Address(&ok);
        const QByteArray data = datagram.data();
        ip_->Write(data.constData(), static_cast<uint16_t>(data.size()), 0, 0, ok ? sender : 0,
                   static_cast<uint16_t>(datagram.senderPort()));
    }
}

// In socket mode this also creates rtu_ and stores ServerIP and LocalIP; ShowPortLost calls it
// again only when a port exists, so that branch runs at construction.
void TTxRxFrm::SetCaption() {
    const int index = TxRxChannel::Index();
    QString caption;
    if (!socketMode_) {
        // Channel 2 on port 3 gives "Kanał GPRS; Com3" with the default texts.
        caption = QString("%1; %2%3")
                      .arg(Text(index == 0 ? "INF_21" : "INF_20"), Text("INF_22"))
                      .arg(port_);
    } else {
        rtu_ = std::make_unique<TOrv_RTU>();
        // The buffer starts zeroed; serverIp is stored as 0 when GetIP does not set it.
        std::vector<char> server(kServerChars * 4 + 1, '\0');
        GET_CODE_KEY("Settings", "ServerAPN", "", server.data(),
                     static_cast<uint32_t>(server.size()), kStorePassPhrase);
        uint32_t serverIp = 0;
        rtu_->GetIP(server.data(), &serverIp);
        std::atomic_ref<uint32_t>(TrMapp().ServerIP).store(serverIp);
        const QString host = QHostInfo::localHostName().left(int(kHostChars));
        // The addresses of this computer without a resolver round trip; with a bound
        // address that one is ours. The last one wins.
        uint32_t localIp = 0;
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            bool ok = false;
            const uint32_t value = address.toIPv4Address(&ok);
            if (ok && !address.isLoopback()) {
                localIp = value;
            }
        }
        if (const char* bind = std::getenv("VX_UDP_BIND"); bind != nullptr && *bind != '\0') {
            bool ok = false;
            const uint32_t value = QHostAddress(QString::fromUtf8(bind)).toIPv4Address(&ok);
            if (ok && value != 0) {
                localIp = value;
            }
        }
        std::atomic_ref<uint32_t>(TrMapp().LocalIP).store(localIp);
        caption = QString("%1; %2 :%3").arg(Text("INF_23"), host, Dotted(localIp));
    }
    // The port-lost text is appended once the port thread reports Lost.
    if (comm_ != nullptr && comm_->Lost != 0) {
        caption += " - " + Text("INF_18");
    }
    monitor_->setWindowTitle(caption);
}

// Defaults are 400,150 and 497 by 497; the stored size is raised to the minimum set in the
// constructor.
void TTxRxFrm::RestorePosition() {
    const int n = TxRxChannel::Index() + 1;
    const int x = GET_INT_KEY("Windows", Format("Modem_X", n).c_str(), 400);
    const int y = GET_INT_KEY("Windows", Format("Modem_Y", n).c_str(), 150);
    const int w = GET_INT_KEY("Windows", Format("Modem_W", n).c_str(), 497);
    const int h = GET_INT_KEY("Windows", Format("Modem_H", n).c_str(), 497);
    monitor_->move(x, y);
    monitor_->resize(std::max(w, monitor_->minimumWidth()), std::max(h, monitor_->minimumHeight()));
}

// Position comes from x() and y(), which include the frame, and size from geometry(), which
// excludes it; RestorePosition's move() and resize() take the same pairs.
void TTxRxFrm::StorePosition() {
    const int n = TxRxChannel::Index() + 1;
    const QRect frame = monitor_->geometry();
    SET_INT_KEY("Windows", Format("Modem_X", n).c_str(), monitor_->x());
    SET_INT_KEY("Windows", Format("Modem_Y", n).c_str(), monitor_->y());
    SET_INT_KEY("Windows", Format("Modem_W", n).c_str(), frame.width());
    SET_INT_KEY("Windows", Format("Modem_H", n).c_str(), frame.height());
}

// False without a port thread; otherwise the port must be opened, active and not finished.
bool TTxRxFrm::PortUsable() const {
    return comm_ != nullptr && comm_->Opened != 0 && comm_->Active != 0 && !comm_->Finished();
}

void TTxRxFrm::ClearPortPending() {
    if (comm_) {
        comm_->ClearPending();
    }
}

// Returns false and stores nothing when there is no modem thread, as in socket mode.
bool TTxRxFrm::SetModemPollMultiplier(int multiplier) {
    if (!modemThread_) {
        return false;
    }
    modem_.PollMultiplier = multiplier;
    return true;
}

bool TTxRxFrm::PostToWindow(uint32_t message, uintptr_t wParam) {
    return PostMessage(Handle(), message, wParam, 0);
}

// A NotifyWnd of 0 means no listener, and the call returns false without posting.
bool TTxRxFrm::PostToNotify(uint32_t message, uintptr_t wParam) {
    const uint32_t notify = std::atomic_ref<uint32_t>(TrMapp().NotifyWnd).load();
    return notify != 0 && PostMessage(notify, message, wParam, 0);
}

// Callable from any thread: the bytes are copied and the write is queued to the window thread.
// True means only queued; TxMark and udpSent_ are set, or the error shown, when the write runs.
bool TTxRxFrm::SendDatagram(const uint8_t* data, size_t length, const std::string& host,
                            uint16_t port) {
    if (!udp_ || Closing()) {
        return false;
    }
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
    QMetaObject::invokeMethod(
        this,
        [this, bytes, address = QString::fromStdString(host), port] {
            // Release may have freed udp_ before the queued write runs.
            if (!udp_) {
                return;
            }
            if (udp_->writeDatagram(bytes, QHostAddress(address), port) >= 0) {
                Store(TrMapp().TxMark, 1);
                udpSent_.Set();
            } else {
                const QString error = udp_->errorString().left(int(kStatusChars));
                SetStatus(nullptr, &error);
            }
        },
        Qt::QueuedConnection);
    return true;
}

// Runs call on the window thread and blocks until it ends; on that thread it runs directly. False
// when closing, either before queuing or while the call is still pending; a call already running
// is always waited for.
bool TTxRxFrm::Invoke(const std::function<void()>& call) {
    if (QThread::currentThread() == thread()) {
        call();
        return true;
    }
    if (Closing()) {
        return false;
    }
    auto shared = std::make_shared<InvokeCall>(call);
    QMetaObject::invokeMethod(
        this,
        [shared] {
            {
                std::lock_guard lock(shared->lock);
                if (shared->state != InvokeCall::Pending) {
                    return;
                }
                shared->state = InvokeCall::Running;
            }
            shared->call();
            std::lock_guard lock(shared->lock);
            shared->state = InvokeCall::Done;
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    // Waits in 50 ms slices so that closing is noticed even when no notification comes.
    std::unique_lock lock(shared->lock);
    while (shared->state != InvokeCall::Done) {
        shared->changed.wait_for(lock, std::chrono::milliseconds(kInvokeSliceMs));
        // The window stops its threads without serving calls: a call not yet begun is
        // withdrawn so that the caller can end.
        if (shared->state == InvokeCall::Pending && Closing()) {
            shared->state = InvokeCall::Cancelled;
            return false;
        }
    }
    return true;
}

// Queued so that worker threads may call it; monitor_ is checked because the call runs later.
void TTxRxFrm::EnableInitButton(bool enabled) {
    QMetaObject::invokeMethod(
        this,
        [this, enabled] {
            if (monitor_) {
                monitor_->Init->setEnabled(enabled);
            }
        },
        Qt::QueuedConnection);
}

// Hex display holds for channel 0 always, and for other channels while GprsOn or Internet is set.
bool TTxRxFrm::HexMode() {
    return TxRxChannel::Index() == 0 || Load(TrMapp().GprsOn) != 0 || Load(TrMapp().Internet) != 0;
}

void TTxRxFrm::Display(const QString& text) {
    // Outside socket mode QuietRefresh suppresses every line, including those from DrainDisplay.
    if (Load(TrMapp().SocketUDP) == 0 && modem_.QuietRefresh) {
        return;
    }
    monitor_->AppendLine(text);
}

void TTxRxFrm::DisplayLine(std::string_view prefix, const uint8_t* bytes, size_t count) {
    for (const std::string& line : DisplayLineTexts(prefix, bytes, count, HexMode())) {
        Display(QString::fromStdString(line));
    }
}

void TTxRxFrm::DisplayTxt(std::string_view prefix, const uint8_t* bytes, size_t count) {
    for (const std::string& line : DisplayTxtTexts(prefix, bytes, count, HexMode())) {
        Display(QString::fromStdString(line));
    }
}

void TTxRxFrm::TxDisplay(const uint8_t* bytes, size_t count) {
    DisplayTxt(kTxPrefix, bytes, count);
}

void TTxRxFrm::RxDisplay(const uint8_t* bytes, size_t count) {
    DisplayTxt(kRxPrefix, bytes, count);
}

// A null pointer leaves that panel alone. Panel 1 text is also copied into the record's
// StatusText, cut to kStatusChars by Utf8CopyChars, restarts the countdown that OnTick uses to
// clear it, and notifies.
void TTxRxFrm::SetStatus(const QString* panel0, const QString* panel1) {
    if (panel0 != nullptr) {
        monitor_->SetPanel(0, *panel0);
    }
    if (panel1 == nullptr) {
        return;
    }
    monitor_->SetPanel(1, *panel1);
    statusCountdown_ = kStatusTicks;
    _F_TxRx_mapping& record = TrMapp();
    char text[sizeof record.StatusText];
    Utf8CopyChars(text, sizeof text, panel1->toStdString(), kStatusChars);
    std::memcpy(record.StatusText, text, sizeof text);
    PostToNotify(TXRX_MSG_STATUS);
}

// Reads display records until Read returns length 0 and routes each one by type; records of any
// other type are dropped.
void TTxRxFrm::DrainDisplay() {
    uint8_t record[kDspBytes + 1];
    uint8_t type = 0;
    // The buffer has one byte more than the largest record.
    while (uint16_t length = dsp_->Read(record, kDspBytes, &type)) {
        const QString text = QString::fromUtf8(reinterpret_cast<const char*>(record), length);
        switch (type) {
        case DSP_RX:
            RxDisplay(record, length);
            break;
        case DSP_TX:
            TxDisplay(record, length);
            break;
        case DSP_LINE:
            Display(text);
            break;
        case DSP_PANEL0:
            SetStatus(&text, nullptr);
            break;
        case DSP_PANEL1:
            SetStatus(nullptr, &text);
            break;
        case DSP_LOG:
            Log(static_cast<int16_t>(TxRxChannel::Index()), text.toStdString().c_str());
            break;
        case DSP_RAW:
            RxData(text.toStdString().c_str());
            break;
        default:
            break;
        }
    }
    // A free modem token (nothing in progress) shows as a segmented bar.
    const bool idle = modemEvent_->Wait(0);
    if (idle) {
        modemEvent_->Set();
    }
    monitor_->SetSignal(modem_.GsmBar, idle);
}

// Ignored in socket mode. Otherwise it restarts the watchdog, writes an error with the thread's
// title, Sts, Rq and step, clears Sts and Rq, shows a timed notice and sets ReInit, which stops
// OnTick posting further reports.
void TTxRxFrm::WatchdogReport(int entry) {
    if (socketMode_) {
        return;
    }
    watchdog_.Restart();
    _F_TxRx_mapping& record = TrMapp();
    const Watchdog::Entry& watched = watchdog_[entry];
    const std::string title = Text(watched.key).toStdString();
    char body[96];
    std::snprintf(body, sizeof body, "Modem=%d Sts=%04X Rq=%04X Step=%d", TxRxChannel::Index(),
                  unsigned(std::atomic_ref<uint16_t>(record.Sts).load()),
                  unsigned(std::atomic_ref<uint16_t>(record.Rq).load()), int(watched.step->load()));
    Error(title.c_str(), body);
    std::atomic_ref<uint16_t>(record.Sts).store(0);
    std::atomic_ref<uint16_t>(record.Rq).store(0);
    monitor_->Init->setEnabled(false);
    // The notice deletes itself when closed, so the pointer is not kept.
    auto* info = new TInfo(nullptr, watched.displayMs, "UWAGA!", title.c_str());
    info->setAttribute(Qt::WA_DeleteOnClose);
    info->setAttribute(Qt::WA_QuitOnClose, false);
    info->Display();
    modem_.ReInit = true;
}

// portLostShown_ keeps OnTick from calling this again.
void TTxRxFrm::ShowPortLost() {
    portLostShown_ = true;
    const QString lost = QString("COM%1: %2").arg(port_).arg(Text("INF_18"));
    SetStatus(&lost, &lost);
    SetCaption();
    Display(lost);
    // The editor sees the failure at its next request: the modem thread finds the port unusable.
    Store(TrMapp().Visible, 1);
}

// Only posted messages are served here; after CloseChannel they are swallowed, so nothing touches
// the released queues.
bool TTxRxFrm::event(QEvent* event) {
    if (event->type() != PostedMessageEvent::EventType()) {
        return TxRxChannel::event(event);
    }
    if (closed_) {
        return true;
    }
    const auto* message = static_cast<PostedMessageEvent*>(event);
    switch (message->Message()) {
    // lastVisible_ changes only when the message is served, so OnTick may post the same change
    // again before then.
    case TXRX_MSG_SHOW:
        lastVisible_ = Load(TrMapp().Visible);
        // Without a port the window is never shown, but lastVisible_ still follows Visible.
        if (!noPort_) {
            monitor_->show();
        }
        return true;
    case TXRX_MSG_HIDE:
        lastVisible_ = Load(TrMapp().Visible);
        monitor_->hide();
        return true;
    case TXRX_MSG_WATCHDOG:
        WatchdogReport(static_cast<int>(message->WParam()));
        return true;
    case TXRX_MSG_DISPLAY:
        DrainDisplay();
        return true;
    case TXRX_MSG_DISCONNECT:
        modem_.Disconnect = true;
        return true;
    default:
        return TxRxChannel::event(event);
    }
}

// Posts messages instead of acting: a show or hide when Visible changed, one report per expired
// watchdog slot unless a reinit is under way, and a display drain on every tick.
void TTxRxFrm::OnTick() {
    if (closed_) {
        return;
    }
    const uint8_t visible = Load(TrMapp().Visible);
    if (visible != lastVisible_) {
        PostToWindow(visible != 0 ? TXRX_MSG_SHOW : TXRX_MSG_HIDE);
    }
    if (!socketMode_) {
        for (int entry : watchdog_.Tick()) {
            if (!noPort_ && !modem_.ReInit && !modem_.ReInitRunning) {
                PostToWindow(TXRX_MSG_WATCHDOG, static_cast<uintptr_t>(entry));
            }
        }
    }
    if (comm_ != nullptr && comm_->Lost != 0 && !portLostShown_) {
        ShowPortLost();
    }
    PostToWindow(TXRX_MSG_DISPLAY);
    // With a countdown of 3, the next ticks bring it to 2, 1 and 0, and the third tick clears
    // StatusText and notifies.
    if (statusCountdown_ > 0 && --statusCountdown_ == 0) {
        std::atomic_ref<char>(TrMapp().StatusText[0]).store('\0');
        PostToNotify(TXRX_MSG_STATUS);
    }
}

// Stops the link, modem, transmit and receive threads, then the port thread, under Lock() and
// behind a progress notice; returns at once when none of them exist.
void TTxRxFrm::ResetThreads() {
    std::lock_guard lock(Lock());
    // The third field is how many kStopStepMs waits each thread gets: 136 for the link thread, 45
    // for the modem thread and 22 for the others.
    const ThreadStop order[] = {
        {&link_, "INF_13", 136},
        {&modemThread_, "INF_14", 45},
        {&xmt_, "INF_15", 22},
        {&rcv_, "INF_16", 22},
    };
    bool any = comm_ != nullptr;
    for (const ThreadStop& stop : order) {
        any = any || *stop.thread != nullptr;
    }
    if (!any) {
        return;
    }
    const std::string caption = monitor_->windowTitle().toStdString();
    const std::string lines[3] = {Text("INF_10").toStdString(), Text("INF_11").toStdString(),
                                  Text("INF_12").toStdString()};
    TInfo info(nullptr, 0, caption.c_str(), lines[0].c_str(), lines[1].c_str(), lines[2].c_str(),
               Text("INF_13").toStdString().c_str());
    info.setAttribute(Qt::WA_QuitOnClose, false);
    info.Display();
    // Waits without serving window messages: the engine's entry points hold their lock
    // while a channel stops, and a timer served here would ask for it again.
    auto wait = [&info](WorkerThread& thread, const QString& what, int steps) {
        info.SetText(4, what.toStdString().c_str());
        info.repaint();
        // Terminate only asks the thread to stop. With 22 steps the loop waits at most 22 times,
        // repainting between waits; a thread still running is reported, and Stop is called either
        // way.
        thread.Terminate();
        if (thread.Started()) {
            int step = 0;
            while (!thread.WaitFor(kStopStepMs) && ++step < steps) {
                info.repaint();
            }
            if (!thread.Finished()) {
                Error(what.toStdString().c_str(), "wątek nie zakończony w czasie");
            }
        }
        thread.Stop();
    };
    for (const ThreadStop& stop : order) {
        if (*stop.thread) {
            wait(**stop.thread, Text(stop.key), stop.steps);
            stop.thread->reset();
        }
    }
    // The port thread is stopped last, after all the others.
    if (comm_) {
        wait(*comm_, Text("INF_17"), 22);
        comm_.reset();
    }
    info.close();
}

// Frees the socket and queues after the threads have stopped, then points both event pointers at
// the local events so that later uses still find an object.
void TTxRxFrm::Release() {
    udp_.reset();
    dsp_.reset();
    ip_.reset();
    gi_.reset();
    rt_.reset();
    rx_.reset();
    tx_.reset();
    namedModem_.reset();
    namedDone_.reset();
    modemEvent_ = &localModem_;
    doneEvent_ = &localDone_;
}

// Runs once; the destructor also calls it, so an earlier close makes that call do nothing. The
// timer stops after the threads, and the monitor hides before Release.
void TTxRxFrm::CloseChannel() {
    if (closed_) {
        return;
    }
    closed_ = true;
    StorePosition();
    ResetThreads();
    rtu_.reset();
    StopTimer();
    monitor_->hide();
    Release();
}

// A window without a handle gives null, and destroying the channel runs CloseChannel.
std::unique_ptr<TxRxChannel> CreateChannelWindow(WindowHandle owner, int index,
                                                 _F_TxRx_mapping* record) {
    auto channel = std::make_unique<TTxRxFrm>(owner, index, record);
    if (channel->Handle() == 0) {
        return nullptr;
    }
    return channel;
}

} // namespace vx
