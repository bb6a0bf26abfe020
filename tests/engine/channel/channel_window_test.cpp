/*
 * Drives real channel windows in this process through ChannelFixture. Pseudo-terminals stand in
 * for the serial devices, and a UDP socket stands in for the network module. Each test writes into
 * a channel's Tx queue, reads what reaches the pty master, and answers from there. It then pumps
 * the Qt event loop until the Rx queue, the monitor's Archiwum lines, its panels, the log files or
 * the shared record show the expected result, because those are updated by the channel's threads
 * and window events. The helpers below read the monitor, drain Rx, find shown dialogs and record
 * enabled-state changes or posted messages. A channel is marked with SetClosing before it is
 * closed for good.
 */
#include "common/dialogs/info.h"
#include "common/framing/rtu.h"
#include "common/platform/message_window.h"
#include "common/services/comm.h"
#include "tests/engine/channel/channel_fixture.h"

#include <QLabel>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QToolButton>
#include <QUdpSocket>

#include <QThread>

#include <cstdlib>
#include <thread>

namespace {

using vx::TTxRxFrm;
using vx::test::ChannelFixture;
using vx::test::PtyPair;

// Building from a byte list keeps the embedded 0x00 bytes, which a constructor taking a C string
// would stop at.
std::string Bytes(std::initializer_list<uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The cable tests expect these exact bytes on the pty and as hex in the monitor lines.
const std::string kRequest = Bytes({0x7C, 0x27, 0x01, 0x00, 0x03, 0x71, 0x01, 0x0E, 0x9D, 0xD8});
const std::string kReply = Bytes({0x7C, 0x27, 0x01, 0x00, 0x01, 0x06, 0x00, 0x00});

// Returns the Archiwum items in display order. The checks compare whole lines, including the
// direction marks and the trailing space after each byte.
QStringList Lines(TTxRxFrm& channel) {
    QStringList lines;
    for (int i = 0; i < channel.Monitor()->Archiwum->count(); ++i) {
        lines << channel.Monitor()->Archiwum->item(i)->text();
    }
    return lines;
}

bool HasLine(TTxRxFrm& channel, const QString& line) {
    return Lines(channel).contains(line);
}

// Reads at most 4096 bytes and returns only the count actually read. The result is empty while
// nothing is pending, which the Pump conditions treat as "not yet".
std::string TakeRx(TTxRxFrm& channel) {
    uint8_t buffer[4097];
    const uint16_t n = channel.Rx().Read(buffer, 4096);
    return std::string(reinterpret_cast<char*>(buffer), n);
}

// Returns a visible TInfo dialog with the given title, or null while none is shown yet.
TInfo* ShownInfo(const QString& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* info = qobject_cast<TInfo*>(widget);
        if (info != nullptr && info->isVisible() && info->windowTitle() == title) {
            return info;
        }
    }
    return nullptr;
}

// The enabled states a widget goes through, in order.
class EnabledChanges : public QObject {
public:
    // Installs itself as the widget's event filter. After each EnabledChange it stores the
    // widget's new state, and it returns false so the widget still handles the event.
    explicit EnabledChanges(QWidget* widget) : widget_(widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget_ && event->type() == QEvent::EnabledChange) {
            states.push_back(widget_->isEnabled());
        }
        return false;
    }
    std::vector<bool> states;

private:
    QWidget* widget_;
};

// Counts the messages posted to a window of the editor.
class NotifyWindow : public QObject {
public:
    // Posted messages are recorded and consumed, and every other event goes to QObject. The
    // registration member supplies the handle that a record's NotifyWnd can hold.
    bool event(QEvent* event) override {
        if (event->type() == vx::PostedMessageEvent::EventType()) {
            messages.push_back(static_cast<vx::PostedMessageEvent*>(event)->Message());
            return true;
        }
        return QObject::event(event);
    }
    std::vector<uint32_t> messages;
    vx::WindowRegistration registration{this};
};

// The fixture sets RS_Com to 0, so no port is opened. Pump with a condition that is never true
// just runs the loop for 1.5 s, which shows that Visible alone does not bring up the monitor.
TEST_F(ChannelFixture, WithoutPortNothingIsShownAndNoPortIsOpened) {
    TTxRxFrm& channel = Open(0);
    EXPECT_FALSE(channel.PortFailed());
    EXPECT_TRUE(channel.NoPort());
    EXPECT_EQ(channel.Comm(), nullptr);
    records[0]->Visible = 1;
    Pump([] { return false; }, 1500);
    EXPECT_FALSE(channel.Monitor()->isVisible());
    EXPECT_EQ(channel.Monitor()->windowTitle(), "Port lokalny; Com0");
}

// The request reaches the pty unchanged and sets TxMark. The reply comes back through Rx. Both
// appear in the monitor, marked "»" when sent and "«" when received.
TEST_F(ChannelFixture, CableRequestAndReplyPassTheMonitor) {
    PtyPair pty;
    UsePort(3, pty);
    SET_INT_KEY("Settings", "RS_Com", 3);
    TTxRxFrm& channel = Open(0);
    ASSERT_FALSE(channel.PortFailed());
    EXPECT_EQ(channel.Monitor()->windowTitle(), "Port lokalny; Com3");

    channel.Tx().Write(kRequest.data(), static_cast<uint16_t>(kRequest.size()));
    EXPECT_EQ(pty.Receive(kRequest.size()), kRequest);
    EXPECT_EQ(records[0]->TxMark, 1);
    pty.Send(kReply);
    std::string reply;
    ASSERT_TRUE(Pump([&] { return !(reply = TakeRx(channel)).empty(); }));
    EXPECT_EQ(reply, kReply);
    ASSERT_TRUE(Pump([&] {
        return HasLine(channel, "   »  7C 27 01 00 03 71 01 0E 9D D8 ") &&
               HasLine(channel, "«     7C 27 01 00 01 06 00 00 ");
    }));
}

// 200 bytes at 30 per line give six full lines (180 bytes) and a seventh line of 20. Only the
// first line carries the "»" mark, and continuation lines are indented by six spaces.
TEST_F(ChannelFixture, LongSentBlockGoesOnInContinuationLines) {
    PtyPair pty;
    UsePort(3, pty);
    SET_INT_KEY("Settings", "RS_Com", 3);
    TTxRxFrm& channel = Open(0);
    const std::string block(200, '\x55');
    channel.Tx().Write(block.data(), static_cast<uint16_t>(block.size()));
    EXPECT_EQ(pty.Receive(block.size()), block);
    ASSERT_TRUE(Pump([&] { return Lines(channel).size() >= 7; }));
    const QStringList lines = Lines(channel);
    QString first = "   »  ";
    QString next = "      ";
    for (int i = 0; i < 30; ++i) {
        first += "55 ";
        next += "55 ";
    }
    EXPECT_EQ(lines[0], first);
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(lines[i], next);
    }
    EXPECT_EQ(lines[6], "      " + QString("55 ").repeated(20));
}

// With GprsOn and OnLine set, the frame still reaches the port but is not shown. Once OnLine is
// cleared, "+++" is shown as hex, and no line may contain 7E.
TEST_F(ChannelFixture, RawLinkTrafficIsSentButNotShown) {
    PtyPair pty;
    UsePort(4, pty);
    SET_INT_KEY("Settings", "ModemCom", 4);
    TTxRxFrm& channel = Open(1);
    records[1]->GprsOn = 1;
    records[1]->OnLine = 1;
    const std::string frame = "\x7E\xFF\x7D\x23\xC0\x21\x7E";
    channel.Tx().Write(frame.data(), static_cast<uint16_t>(frame.size()));
    EXPECT_EQ(pty.Receive(frame.size()), frame);
    records[1]->OnLine = 0;
    channel.Tx().Write("+++", 3);
    EXPECT_EQ(pty.Receive(3), "+++");
    ASSERT_TRUE(Pump([&] { return HasLine(channel, "   »  2B 2B 2B "); }));
    for (const QString& line : Lines(channel)) {
        EXPECT_FALSE(line.contains("7E")) << line.toStdString();
    }
}

// SettingInt called from a worker thread reads the stored value. Invoke runs its function on the
// window's thread, so the main thread must pump before onWindowThread can become true.
TEST_F(ChannelFixture, WorkerCallsRunOnTheWindowThreadUntilTheWindowCloses) {
    TTxRxFrm& channel = Open(0);
    SET_INT_KEY("Settings", "PINtries", 3);
    std::atomic<int> value{-1};
    std::atomic<bool> onWindowThread{false};
    std::thread worker([&] {
        value = channel.SettingInt("Settings", "PINtries", 0);
        channel.Invoke([&] { onWindowThread = QThread::currentThread() == channel.thread(); });
    });
    EXPECT_TRUE(Pump([&] { return onWindowThread.load(); }));
    worker.join();
    EXPECT_EQ(value, 3);

    // A call nobody serves any more is withdrawn once the window closes.
    std::atomic<int> result{-1};
    // Nothing pumps the event loop here, so the late call is never served. After SetClosing,
    // Invoke returns false and the thread can be joined.
    std::thread late([&] { result = channel.Invoke([] {}) ? 1 : 0; });
    // Gives the late thread time to post its call before the window starts closing.
    usleep(100000);
    channel.SetClosing();
    late.join();
    EXPECT_EQ(result, 0);
}

TEST_F(ChannelFixture, ModemTextShowsLinesAndHidesThePin) {
    PtyPair pty;
    UsePort(4, pty);
    SET_INT_KEY("Settings", "ModemCom", 4);
    TTxRxFrm& channel = Open(1);
    EXPECT_EQ(channel.Monitor()->windowTitle(), "Kanał GPRS; Com4");
    pty.Send("\r\n+CPIN: SIM PIN 1234\r\n\r\nOK\r\n");
    EXPECT_TRUE(Pump([&] {
        return HasLine(channel, "«     +CPIN: SIM PIN ****") && HasLine(channel, "«     OK");
    }));
}

// With 51 lines written and a limit of 50, the first line is dropped.
TEST_F(ChannelFixture, ArchiwumKeepsTheLastFiftyLines) {
    TTxRxFrm& channel = Open(0);
    for (int i = 1; i <= 51; ++i) {
        channel.Display(QString("line %1").arg(i));
    }
    const QStringList lines = Lines(channel);
    ASSERT_EQ(lines.size(), 50);
    EXPECT_EQ(lines.front(), "line 2");
    EXPECT_EQ(lines.back(), "line 51");
}

// A close from the user is refused: it only hides the monitor, clears Visible and saves the window
// position. Once SetClosing is called, close succeeds.
TEST_F(ChannelFixture, UserCloseOnlyHidesTheEditorsCloseCloses) {
    PtyPair pty;
    UsePort(3, pty);
    SET_INT_KEY("Settings", "RS_Com", 3);
    TTxRxFrm& channel = Open(0);
    records[0]->Visible = 1;
    ASSERT_TRUE(Pump([&] { return channel.Monitor()->isVisible(); }));
    EXPECT_FALSE(channel.Monitor()->close());
    EXPECT_EQ(records[0]->Visible, 0);
    ASSERT_TRUE(Pump([&] { return !channel.Monitor()->isVisible(); }));
    // The position is kept for the next time.
    EXPECT_EQ(GET_INT_KEY("Windows", "Modem_X1", -1), channel.Monitor()->x());
    channel.SetClosing();
    EXPECT_TRUE(channel.Monitor()->close());
}

// Waits until both the receive thread and the transmit thread report alive before stopping them.
// Opening a fresh TComm on port 3 afterwards shows that the device was released.
TEST_F(ChannelFixture, StopEndsEveryThreadAndReleasesThePort) {
    PtyPair pty;
    UsePort(3, pty);
    SET_INT_KEY("Settings", "RS_Com", 3);
    TTxRxFrm& channel = Open(0);
    TComm* comm = channel.Comm();
    ASSERT_NE(comm, nullptr);
    ASSERT_TRUE(
        Pump([&] { return channel.Watch().RcvAlive == 1 && channel.Watch().XmtAlive == 1; }));
    channel.SetClosing();
    channel.CloseChannel();
    EXPECT_EQ(channel.Comm(), nullptr);
    EXPECT_FALSE(channel.Monitor()->isVisible());
    // The device is free again for another program.
    std::atomic<uint8_t> alive{0};
    std::atomic<int32_t> step{0};
    uint8_t raw = 0;
    TComm again(nullptr, 3, &alive, &step, &raw);
    EXPECT_EQ(again.InitFailed, 0);
}

// Closing the pty master makes the port unusable. The title and the archive then say so, while
// Visible stays set.
TEST_F(ChannelFixture, UnpluggedPortIsShownAndTheChannelStillCloses) {
    PtyPair pty;
    UsePort(3, pty);
    SET_INT_KEY("Settings", "RS_Com", 3);
    TTxRxFrm& channel = Open(0);
    ASSERT_TRUE(channel.PortUsable());
    pty.CloseMaster();
    ASSERT_TRUE(Pump([&] { return channel.Monitor()->windowTitle().contains("Port odłączony"); }));
    EXPECT_FALSE(channel.PortUsable());
    EXPECT_EQ(records[0]->Visible, 1);
    EXPECT_TRUE(HasLine(channel, "COM3: Port odłączony"));
    // Writing on goes nowhere but blocks nothing.
    channel.Tx().Write("AT\r", 3);
    EXPECT_TRUE(Pump([&] { return channel.Tx().Count() == 0; }));
    channel.SetClosing();
    channel.CloseChannel();
    EXPECT_EQ(channel.Comm(), nullptr);
}

TEST_F(ChannelFixture, TwoChannelsRunSideBySide) {
    PtyPair cable;
    PtyPair modem;
    UsePort(3, cable);
    UsePort(4, modem);
    SET_INT_KEY("Settings", "RS_Com", 3);
    SET_INT_KEY("Settings", "ModemCom", 4);
    TTxRxFrm& zero = Open(0);
    TTxRxFrm& one = Open(1);
    zero.Tx().Write(kRequest.data(), static_cast<uint16_t>(kRequest.size()));
    one.Tx().Write("ATE0\r", 5);
    EXPECT_EQ(cable.Receive(kRequest.size()), kRequest);
    EXPECT_EQ(modem.Receive(5), "ATE0\r");
    // What the modem answers on channel 1 belongs to its modem thread, which takes "Rx"
    // itself (the modem channel tests follow it there); the cable's reply stays on channel 0.
    cable.Send(kReply);
    modem.Send("\r\nOK\r\n");
    std::string fromCable;
    // The reply can arrive in pieces, so it is collected across several reads.
    EXPECT_TRUE(Pump([&] {
        fromCable += TakeRx(zero);
        return fromCable == kReply;
    }));
}

// The device path does not exist. The Comm object is still created but never started, and the
// channel reports the port as failed.
TEST_F(ChannelFixture, PortThatCannotBeOpenedFailsTheChannel) {
    SET_KEY("Settings", "ComDevice3", "/dev/vx-no-such-port");
    SET_INT_KEY("Settings", "RS_Com", 3);
    TTxRxFrm& channel = Open(0);
    EXPECT_TRUE(channel.PortFailed());
    EXPECT_FALSE(channel.Comm()->Started());
}

// Both files are written asynchronously, hence the pump. The log line is prefixed with 0001 on
// channel 1, where the watchdog test finds 0000 on channel 0.
TEST_F(ChannelFixture, LogAndRawRecordsGoToTheirFiles) {
    TTxRxFrm& channel = Open(1);
    channel.LogLine("OnRefresh()");
    channel.Display(vx::DSP_RAW, "+CSQ: 17,0");
    const auto log = dir.path() / "Log.Txt";
    const auto raw = dir.path() / "RxData.Txt";
    ASSERT_TRUE(Pump([&] {
        return vx::test::ReadFileBytes(log).find("0001  OnRefresh()") != std::string::npos &&
               vx::test::ReadFileBytes(raw).find("+CSQ: 17,0") != std::string::npos;
    }));
}

TEST_F(ChannelFixture, StatusPanelReachesTheEditorAndExpires) {
    TTxRxFrm& channel = Open(0);
    NotifyWindow editor;
    // Points the record at the test's window so that status notifications reach NotifyWindow.
    records[0]->NotifyWnd = editor.registration.Handle();
    channel.Display(vx::DSP_PANEL0, "W sieci GSM");
    channel.Display(vx::DSP_PANEL1, "Połączenie z GPRS i bardzo długi tekst statusu");
    ASSERT_TRUE(Pump([&] { return !editor.messages.empty(); }));
    EXPECT_EQ(editor.messages.front(), vx::TXRX_MSG_STATUS);
    EXPECT_EQ(channel.Monitor()->Panel(0), "W sieci GSM");
    // At most 31 characters, whole ones only, in the 32-byte field.
    EXPECT_EQ(std::string(records[0]->StatusText), "Połączenie z GPRS i bardzo d");
    // After about 8 s the text is withdrawn and the editor told again.
    ASSERT_TRUE(Pump([&] { return records[0]->StatusText[0] == '\0'; }, 20000));
    EXPECT_TRUE(Pump([&] { return editor.messages.size() >= 2; }));
}

// Picks a random 127.x.y.0 network with x and y between 1 and 249. The engine takes .1 and the
// peer takes .2. VX_UDP_BIND applies only while Open creates the socket.
TEST_F(ChannelFixture, SocketChannelExchangesDatagramsOnPort7110) {
    const quint32 net = 0x7F000000u | (QRandomGenerator::global()->bounded(1, 250) << 16) |
                        (QRandomGenerator::global()->bounded(1, 250) << 8);
    const QHostAddress engine(net | 1);
    const QHostAddress peer(net | 2);
    setenv("VX_UDP_BIND", engine.toString().toUtf8().constData(), 1);
    SET_INT_KEY("Settings", "SocketUDP", 1);
    SET_INT_KEY("Settings", "Internet", 1);
    TTxRxFrm& channel = Open(1);
    unsetenv("VX_UDP_BIND");
    ASSERT_TRUE(channel.SocketMode());
    EXPECT_EQ(records[1]->SocketUDP, 1);
    EXPECT_EQ(records[1]->LocalIP, engine.toIPv4Address());
    EXPECT_TRUE(channel.Monitor()->windowTitle().startsWith("Komputer lokalny; "));
    EXPECT_TRUE(channel.Monitor()->windowTitle().endsWith(" :" + engine.toString()));

    // The module listens on port 7110 like the engine.
    QUdpSocket module;
    ASSERT_TRUE(module.bind(peer, TTxRxFrm::kUdpPort,
                            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));

    // The editor's request leaves through the link thread and the window's socket.
    const uint8_t request[3] = {0x73, 0x00, 0x05};
    // WriteO returns a non-zero id. The datagram is decoded with ReadQuillUDP, and the header
    // fields are converted with InvertW and InvertDW before they are compared with the id and the
    // two addresses.
    const uint16_t id = channel.Exchange().WriteO(request, sizeof request, peer.toIPv4Address(), 1);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(Pump([&] { return module.hasPendingDatagrams(); }));
    const QNetworkDatagram sent = module.receiveDatagram();
    EXPECT_EQ(sent.senderAddress(), engine);
    EXPECT_EQ(sent.senderPort(), TTxRxFrm::kUdpPort);
    TOrv_RTU rtu;
    _qhdr_UDP header{};
    uint8_t payload[1536];
    const QByteArray bytes = sent.data();
    ASSERT_EQ(rtu.ReadQuillUDP(payload, reinterpret_cast<const uint8_t*>(bytes.constData()),
                               &header, size_t(bytes.size()), sizeof payload),
              int(sizeof request));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), sizeof request),
              std::string(reinterpret_cast<const char*>(request), sizeof request));
    uint16_t sentId = 0;
    uint32_t source = 0;
    uint32_t destination = 0;
    rtu.InvertW(reinterpret_cast<uint8_t*>(&header.Id), &sentId, false);
    rtu.InvertDW(reinterpret_cast<uint8_t*>(&header.SrcAddr), &source, false);
    rtu.InvertDW(reinterpret_cast<uint8_t*>(&header.DstAddr), &destination, false);
    EXPECT_EQ(sentId, id);
    EXPECT_EQ(source, engine.toIPv4Address());
    EXPECT_EQ(destination, peer.toIPv4Address());
    EXPECT_EQ(records[1]->TxMark, 1);

    // A datagram too large for a queue record is dropped; the reply behind it still reaches
    // the exchange table with the module's address as its tag.
    module.writeDatagram(QByteArray(5000, 'x'), engine, TTxRxFrm::kUdpPort);
    _qhdr_UDP replyHeader{};
    replyHeader.DstAddr = header.SrcAddr;
    replyHeader.SrcAddr = header.DstAddr;
    replyHeader.Id = header.Id;
    uint16_t kind = 1;
    uint16_t length = 5;
    rtu.InvertW(reinterpret_cast<uint8_t*>(&replyHeader.Kind), &kind, true);
    rtu.InvertW(reinterpret_cast<uint8_t*>(&replyHeader.Length), &length, true);
    uint8_t reply[64];
    const uint16_t replyLength =
        rtu.MakeQuillUDP(reply, reinterpret_cast<const uint8_t*>("reply"), &replyHeader);
    module.writeDatagram(reinterpret_cast<const char*>(reply), replyLength, engine,
                         TTxRxFrm::kUdpPort);
    uint16_t answerLength = 0;
    uint16_t answerId = 0;
    uint16_t answerKind = 0;
    uint32_t tag = 0;
    // NextIn returns true once an incoming entry is waiting. Its tag is the sender's address.
    ASSERT_TRUE(Pump([&] {
        return channel.Exchange().NextIn(payload, &answerLength, &tag, &answerId, &answerKind);
    }));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(payload), answerLength), "reply");
    EXPECT_EQ(answerId, id);
    EXPECT_EQ(tag, peer.toIPv4Address());
    EXPECT_EQ(records[1]->RxMark, 1);
    // The id is shown as four upper-case hex digits: an id of 0x1A gives "# 001A <-IP=" followed
    // by the peer's address.
    const QString received =
        QString("# %1 <-IP=%2").arg(id, 4, 16, QChar('0')).toUpper().arg(peer.toString());
    EXPECT_TRUE(Pump([&] { return channel.Monitor()->Panel(1) == received; }))
        << channel.Monitor()->Panel(1).toStdString();
    // No line may show the 5000 'x' bytes of the dropped datagram as hex.
    for (const QString& line : Lines(channel)) {
        EXPECT_FALSE(line.contains("78 78 78")) << line.toStdString();
    }
}

// Posting the watchdog message directly stands in for the timer. The report shows a warning and
// writes an error line with Sts and Rq as four hex digits and Step in decimal. It then clears Sts
// and Rq and starts a re-initialisation.
TEST_F(ChannelFixture, WatchdogReportWritesTheEntryWarnsAndReinitialises) {
    // Without a port nothing else writes the serial port's Step, and on the cable channel no
    // handler takes a log-out request: Sts and Rq stay as set until the report.
    TTxRxFrm& channel = Open(0);
    // Records Init's enabled states from here on, so the test can check that it goes off and then
    // on again.
    EnabledChanges init(channel.Monitor()->Init);
    records[0]->Sts = 0x0011;
    records[0]->Rq = 0x0080;
    channel.Watch().CommStep = 8;
    // The message the timer posts for a thread that stayed silent too long.
    channel.PostToWindow(vx::TXRX_MSG_WATCHDOG, 0);
    ASSERT_TRUE(Pump([&] { return ShownInfo("UWAGA!") != nullptr; }));
    EXPECT_EQ(ShownInfo("UWAGA!")->Wiersz1->text(), "wątek Comm zawieszony");
    ShownInfo("UWAGA!")->close();
    EXPECT_NE(ErrorFile().find("wątek Comm zawieszony: Modem=0 Sts=0011 Rq=0080 Step=8"),
              std::string::npos)
        << ErrorFile();
    EXPECT_EQ(records[0]->Sts, 0);
    EXPECT_EQ(records[0]->Rq, 0);
    // The modem thread re-initialises at once: "Init" goes off with the report and on again
    // when the re-initialisation is done.
    const auto log = dir.path() / "Log.Txt";
    ASSERT_TRUE(Pump([&] {
        return vx::test::ReadFileBytes(log).find("0000  OnReInit()") != std::string::npos &&
               init.states.size() >= 2;
    })) << vx::test::ReadFileBytes(log);
    EXPECT_EQ(init.states, (std::vector<bool>{false, true}));
}

} // namespace
