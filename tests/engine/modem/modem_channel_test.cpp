/*
 * Runs a real channel window against modemsim, or against a pseudo-terminal peer in the cable
 * test. Each test checks the commands the channel sent, the shared record, the monitor, and the
 * log and error files. Record fields are read through Load with atomic_ref because the channel's
 * threads write them concurrently. Waits go through ModemChannel::WaitFor, so the window's events
 * keep running. Modal dialogs are answered by User timers that fire inside their nested event
 * loops.
 */
#include "common/framing/rtu.h"
#include "common/services/settings.h"
#include "engine/channel/channel_host.h"
#include "engine/channel/txrx_monitor.h"
#include "engine/channel/txrx_wnd.h"
#include "engine/modem/pin_wnd.h"
#include "tests/engine/modem/modem_channel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using vx::test::ModemChannel;
using vx::test::ModemSetup;

// Registers with unsolicited reports; no packet-data context.
const std::string kGsmScript = "AT+CREG=1\r\nAT+CMEE=0\r\n";
// Defines a packet-data context whose APN comes from the settings.
const std::string kGprsScript = "AT+CREG=1\r\nAT+CGDCONT=1,\"IP\",\"APNNAME\"\r\nAT+CGREG=1\r\n";

template <typename T> T Load(const T& field) {
    return std::atomic_ref<const T>(field).load();
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The search resumes one byte past each hit, so overlapping hits count: "aa" occurs twice in
// "aaa".
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Reads the PIN back through the same pass phrase it was stored with; a missing key gives the
// empty default.
std::string StoredPin() {
    char pin[80] = {};
    GET_CODE_KEY("Settings", "PINcode2", "", pin, sizeof pin, vx::kStorePassPhrase);
    return pin;
}

// Returns the first visible top-level widget of type W. A class name narrows it to one exact
// class, which tells the PIN dialog apart from other QDialogs.
template <typename W> W* Shown(const char* className = nullptr) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* w = qobject_cast<W*>(widget);
            w != nullptr && w->isVisible() &&
            (className == nullptr ||
             std::strcmp(widget->metaObject()->className(), className) == 0)) {
            return w;
        }
    }
    return nullptr;
}

// Modal windows of the channel run their own event loop on this thread: the user's part is
// played from a timer that fires inside it.
class User {
public:
    // Calls `act` every 50 ms until it returns true.
    explicit User(std::function<bool()> act) {
        QObject::connect(&timer_, &QTimer::timeout, [this, act] {
            // done_ stops act from running again after it once succeeded.
            if (!done_ && act()) {
                done_ = true;
                timer_.stop();
            }
        });
        // The timer runs from construction, so a User made before Open is already ticking when a
        // modal loop starts.
        timer_.start(50);
    }
    bool Done() const { return done_; }

private:
    QTimer timer_;
    bool done_ = false;
};

// Types the PIN into the PIN dialog once it shows and presses "OK".
std::function<bool()> EnterPin(const char* pin) {
    // The captured pointer must outlive the timer; the tests pass string literals.
    return [pin] {
        auto* dialog = static_cast<vx::TPIN_Frm*>(Shown<QDialog>("vx::TPIN_Frm"));
        if (dialog == nullptr) {
            return false;
        }
        // The lambda returns true after one attempt, so a PIN is typed only once even if it is
        // rejected.
        QTest::keyClicks(dialog->PIN, pin);
        QTest::mouseClick(dialog->OK, Qt::LeftButton);
        return true;
    };
}

bool LoggedOn(ModemChannel& c, int limitMs = 30000) {
    return ModemChannel::WaitFor([&] { return Load(c.Record().LoggedOn) == 1; }, limitMs);
}

TEST(ModemChannel, LogsOnWithTheStoredPinWhichNeverShows) {
    // modemsim demands PIN 4321 and the stored PIN matches, so no dialog should appear.
    ModemChannel c({.simArgs = {"--sim", "pin", "--pin", "4321"},
                    .pin = "4321",
                    .script = kGprsScript,
                    .apn = "apn.test"});
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(LoggedOn(c)) << c.Sim().Transcript();
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return c.Shows("W sieci GSM"); }));
    EXPECT_EQ(c.Received("AT+CPIN=4321"), 1);
    // The script's APNNAME placeholder is sent as the stored APN.
    EXPECT_EQ(c.Received("AT+CGDCONT=1,\"IP\",\"apn.test\""), 1);
    EXPECT_EQ(c.Received("AT+CGATT=1"), 1);
    EXPECT_EQ(Load(c.Record().GPRS), 1);
    // Attached: packet data is asked for; without a dial command nothing is left busy.
    EXPECT_TRUE(ModemChannel::WaitFor(
        [&] { return Load(c.Record().Rq) == 0 && Load(c.Record().Sts) == 0; }));
    EXPECT_EQ(Load(c.Record().ScriptPos), 0);
    // A refresh while logged on: signal bar set, and the registration the receive thread
    // took out of the answer is no reason for an error entry.
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return c.Received("AT+CSQ") == 2; }));
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return c.Received("AT+CREG?") == 3; }));
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return c.Window().Modem().GsmBar == 20; }));

    int pinLines = 0;
    // Monitor lines about +CPIN may appear, but never with the PIN digits in them.
    for (const std::string& line : c.MonitorLines()) {
        if (Has(line, "+CPIN")) {
            ++pinLines;
            EXPECT_FALSE(Has(line, "4321")) << line;
        }
    }
    EXPECT_GT(pinLines, 0);
    c.Close();
    const std::string log = c.LogFile();
    EXPECT_TRUE(Has(log, "OnLogOn()")) << log;
    EXPECT_FALSE(Has(log, "4321")) << log;
    EXPECT_FALSE(Has(c.ErrorFile(), "4321"));
    EXPECT_FALSE(Has(c.ErrorFile(), "Wyrejestrowanie z sieci")) << c.ErrorFile();
}

TEST(ModemChannel, RejectedPinAsksTheUserAndStoresTheAcceptedOne) {
    // The stored 1111 is wrong; the dialog supplies 4321, which must replace it in the settings.
    ModemChannel c(
        {.simArgs = {"--sim", "pin", "--pin", "4321"}, .pin = "1111", .script = kGsmScript});
    const User user(EnterPin("4321"));
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(LoggedOn(c)) << c.Sim().Transcript();
    EXPECT_EQ(c.Received("AT+CPIN=1111"), 1);
    EXPECT_EQ(c.Received("AT+CPIN=4321"), 1);
    EXPECT_EQ(StoredPin(), "4321");
    c.Close();
    EXPECT_FALSE(Has(c.LogFile(), "4321"));
    EXPECT_FALSE(Has(c.LogFile(), "1111"));
}

TEST(ModemChannel, WrongPinInTheDialogAsksToSwitchTheModemOff) {
    ModemChannel c(
        {.simArgs = {"--sim", "pin", "--pin", "4321"}, .pin = "1111", .script = kGsmScript});
    const User user(EnterPin("9999"));
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The user reads the message for longer than the watchdog's limit of 5 s.
    QElapsedTimer reading;
    const User reader([&] {
        QMessageBox* box = Shown<QMessageBox>();
        if (box == nullptr) {
            return false;
        }
        // Timing starts on the first tick that sees the box, so the 7000 ms are measured from when
        // it showed.
        if (!reading.isValid()) {
            reading.start();
        }
        if (reading.elapsed() < 7000) {
            return false;
        }
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
        return true;
    });
    ASSERT_TRUE(c.Open());
    // The default 30 s limit leaves room for the 7 s of reading.
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return reader.Done(); }));
    EXPECT_EQ(text, "Nieprawidłowy PIN kod");
    EXPECT_EQ(caption, "WYłĄCZYĆ MODEM!");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(Load(c.Record().LoggedOn), 0);
    EXPECT_EQ(c.Received("AT+CPIN=9999"), 1);
    // The rejected entry is never stored.
    EXPECT_EQ(StoredPin(), "1111");
    // Waiting for the user is no hang.
    EXPECT_FALSE(Has(c.ErrorFile(), "zawieszony")) << c.ErrorFile();
    // No modem reset was sent while the message waited for the user.
    EXPECT_EQ(c.Received("AT+CFUN=1,0"), 0);
}

TEST(ModemChannel, ScriptResumesAtTheLineThatFailed) {
    const std::string script = kGsmScript + "AT+CLIP=1\r\nAT+CNMI=2,1\r\n";
    // The script is kGsmScript followed by the AT+CLIP and AT+CNMI lines, so the failed line
    // starts at byte kGsmScript.size() (22).
    ModemChannel c({.simArgs = {"--fail", "AT+CLIP:1"}, .script = script});
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return c.Received("AT+CMEE?") == 1; }))
        << c.Sim().Transcript();
    EXPECT_EQ(Load(c.Record().ScriptPos), kGsmScript.size());
    EXPECT_EQ(Load(c.Record().LoggedOn), 0);
    EXPECT_EQ(Load(c.Record().Visible), 1);
    // A registration report starts the next log-on, which goes on from the failed line.
    c.Sim().Act("creg 1");
    ASSERT_TRUE(LoggedOn(c)) << c.Sim().Transcript();
    // The resumed log-on does not repeat AT+CMEE=0 but does repeat AT+CLIP=1, so that line goes
    // out twice and AT+CNMI once.
    EXPECT_EQ(c.Received("AT+CMEE=0"), 1);
    EXPECT_EQ(c.Received("AT+CLIP=1"), 2);
    EXPECT_EQ(c.Received("AT+CNMI=2,1"), 1);
}

TEST(ModemChannel, MissingRegistrationWaitsAndLogsOnWhenReported) {
    ModemChannel c({.simArgs = {"--creg", "0"}, .script = kGsmScript});
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return c.Shows("Oczekiwanie na rejestrację"); }));
    EXPECT_EQ(Load(c.Record().LoggedOn), 0);
    c.Sim().Act("creg 1");
    ASSERT_TRUE(LoggedOn(c)) << c.Sim().Transcript();
    // Two ATE0 lines show that the report started a second log-on.
    EXPECT_EQ(c.Received("ATE0"), 2);
    c.Close();
    EXPECT_TRUE(Has(c.LogFile(), "(TrMapp->GPRS!=1 && TrMapp->GSM!=1) || lk==0"));
}

TEST(ModemChannel, RefreshWithoutAnAnswerLosesTheModem) {
    ModemChannel c({.script = kGsmScript});
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(LoggedOn(c));
    // Visible is cleared first, so the check after the loss shows that losing the modem sets it
    // back to 1.
    std::atomic_ref<uint8_t>(c.Record().Visible).store(0);
    c.Sim().Act("mute AT");
    // The longer limit leaves time for the unanswered refresh to be given up.
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return Load(c.Record().LoggedOn) == 0; }, 50000));
    EXPECT_EQ(Load(c.Record().Visible), 1);
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return c.Shows("Modem odłączony"); }));
    EXPECT_EQ(c.Window().Modem().GsmBar, 0);
    // The monitor shows lines again while the modem is away, and the unanswered command
    // left the modem token free.
    EXPECT_FALSE(c.Window().Modem().QuietRefresh);
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return c.Window().ModemEvent().IsSet(); }));
}

TEST(ModemChannel, PacketDataOpensWithTheRetryAndClosesWithEscape) {
    ModemChannel c({.simArgs = {"--packet-fail", "1", "--guard", "300"},
                    .script = kGprsScript,
                    .apn = "apn.test",
                    .commandAtd = "*99***1#"});
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return Load(c.Record().GprsOn) == 1; }))
        << c.Sim().Transcript();
    EXPECT_EQ(Load(c.Record().Rq), TXRX_RQ_PPP_LOGIN);
    EXPECT_EQ(Load(c.Record().OnLine), 1);
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return c.Shows("W sieci GPRS"); }));
    // Two dials show the failed first attempt and its retry.
    EXPECT_EQ(c.Received("ATD*99***1#"), 2);
    EXPECT_EQ(c.Received("AT+CGACT=0,1"), 1);
    EXPECT_EQ(c.Received("AT+CGACT=1,1"), 1);

    // The escape needs the guard time of silence before it.
    QTest::qWait(600);
    c.Request(TXRX_RQ_GPRS_CLOSE);
    ASSERT_TRUE(ModemChannel::WaitFor([&] {
        return Load(c.Record().GprsOn) == 0 && Load(c.Record().Sts) == 0 && c.Shows("W sieci GSM");
    })) << int(Load(c.Record().GprsOn))
        << " " << Load(c.Record().Sts) << c.Sim().Transcript();
    EXPECT_TRUE(c.Sim().WaitTranscript("# escape to command mode"));
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return c.Received("ATH") == 1; }));
    EXPECT_EQ(Load(c.Record().LoggedOn), 1);
    c.Close();
    EXPECT_TRUE(Has(c.LogFile(), "Połączenie z GPRS"));
    EXPECT_TRUE(Has(c.LogFile(), "Koniec połączenia z GPRS"));
}

// Pads the 16-byte field with spaces and leaves no terminator; the number must fit in 16
// characters, e.g. "+48601234567" is 12 digits plus 4 spaces.
void SetNumber(char (&field)[16], const char* number) {
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, number, std::strlen(number));
}

TEST(ModemChannel, DialsVoiceAndDataCallsAndHangsThemUp) {
    ModemChannel c({.simArgs = {"--guard", "300"}, .script = kGsmScript});
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(LoggedOn(c));
    auto& r = c.Record();
    SetNumber(r.VoiceNumber, "+48601234567");
    c.Request(TXRX_RQ_DIAL_VOICE);
    ASSERT_TRUE(
        ModemChannel::WaitFor([&] { return Load(r.Connected) == 1 && Load(r.Voice) == 1; }));
    // The voice dial ends in ";", while the data dial below has none.
    EXPECT_EQ(c.Received("ATD+48601234567;"), 1);
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return (Load(r.Sts) & TXRX_STS_BUSY) == 0; }));
    EXPECT_EQ(Load(r.Sts) & TXRX_STS_VOICE, TXRX_STS_VOICE);
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return c.Shows("Połączenie głosowe"); }));
    c.Request(TXRX_RQ_HANGUP);
    ASSERT_TRUE(ModemChannel::WaitFor(
        [&] { return Load(r.Connected) == 0 && Load(r.Sts) == TXRX_STS_READY; }));
    EXPECT_EQ(c.Received("ATH"), 1);

    SetNumber(r.DataNumber, "+48601234567");
    c.Request(TXRX_RQ_DIAL_DATA);
    ASSERT_TRUE(ModemChannel::WaitFor([&] {
        return Load(r.Connected) == 1 && Load(r.OnLine) == 1 && Load(r.Dialing) == 0;
    })) << c.Sim().Transcript();
    EXPECT_EQ(c.Received("ATD+48601234567"), 1);
    // 600 ms is twice the 300 ms guard that modemsim is started with, so the escape is accepted.
    QTest::qWait(600);
    c.Request(TXRX_RQ_HANGUP);
    ASSERT_TRUE(ModemChannel::WaitFor(
        [&] { return Load(r.Connected) == 0 && Load(r.Sts) == TXRX_STS_READY; }));
    EXPECT_TRUE(c.Sim().WaitTranscript("# escape to command mode"));
    EXPECT_EQ(c.Received("ATH"), 2);

    // The carrier lost during a data call: the receive thread asks for the disconnect.
    c.Request(TXRX_RQ_DIAL_DATA);
    ASSERT_TRUE(
        ModemChannel::WaitFor([&] { return Load(r.Connected) == 1 && Load(r.Dialing) == 0; }));
    c.Sim().Act("nocarrier");
    ASSERT_TRUE(ModemChannel::WaitFor(
        [&] { return Load(r.Connected) == 0 && Load(r.Sts) == TXRX_STS_READY; }));
    // Its disconnect handler runs: the third one after the two hang-ups.
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return Count(c.LogFile(), "OnDisConnect()") == 3; }));

    // Too short for a data call: refused at once, nothing dialled.
    SetNumber(r.DataNumber, "+4860123456");
    // Sts is cleared so that READY can only come from this refused request.
    std::atomic_ref<uint16_t>(r.Sts).store(0);
    c.Request(TXRX_RQ_DIAL_DATA);
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return Load(r.Sts) == TXRX_STS_READY; }));
    EXPECT_EQ(c.Received("ATD+4860123456"), 0);
}

TEST(ModemChannel, HangUpWhileDiallingSendsAth) {
    ModemChannel c({.simArgs = {"--dial-delay", "30000"}, .script = kGsmScript});
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(LoggedOn(c));
    auto& r = c.Record();
    SetNumber(r.DataNumber, "+48601234567");
    c.Request(TXRX_RQ_DIAL_DATA);
    ASSERT_TRUE(c.Sim().WaitTranscript("# dialling +48601234567"));
    // Only Rq is written here and the completion event is not set, so the dialling code has to
    // notice the hang-up on its own.
    std::atomic_ref<uint16_t>(r.Rq).store(TXRX_RQ_HANGUP);
    ASSERT_TRUE(ModemChannel::WaitFor(
        [&] { return Load(r.Dialing) == 0 && Load(r.Sts) == TXRX_STS_READY; }, 10000));
    EXPECT_TRUE(c.Sim().WaitTranscript("# dialling aborted"));
    EXPECT_EQ(c.Received("ATH"), 1);
    EXPECT_EQ(Load(r.Connected), 0);
}

TEST(ModemChannel, RingIsAnsweredForAnEditorAndRefusedWithoutOne) {
    ModemChannel c({.script = kGsmScript});
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(LoggedOn(c));
    auto& r = c.Record();
    // Nobody to notify: refused.
    c.Sim().Act("ring +48601111222 voice");
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return c.Received("ATH") == 1; }));
    EXPECT_EQ(c.Received("ATA"), 0);
    EXPECT_TRUE(ModemChannel::WaitFor([&] { return c.Shows("Połączenie odrzucone"); }));

    // With NotifyWnd non-zero, the same kind of ring is answered with ATA.
    std::atomic_ref<uint32_t>(r.NotifyWnd).store(0x7FFFFFF0);
    c.Sim().Act("ring +48601111222 voice");
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return Load(r.Connected) == 1 && Load(r.Voice) == 1; }))
        << c.Sim().Transcript();
    EXPECT_EQ(c.Received("ATA"), 1);
    EXPECT_STREQ(r.CallerId, "+48601111222");
    c.Request(TXRX_RQ_HANGUP);
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return Load(r.Connected) == 0; }));
    EXPECT_EQ(c.Received("ATH"), 2);

    c.Sim().Act("ring +48601111333 data");
    ASSERT_TRUE(
        ModemChannel::WaitFor([&] { return Load(r.Connected) == 1 && Load(r.OnLine) == 1; }));
    EXPECT_EQ(c.Received("ATA"), 2);
    EXPECT_STREQ(r.CallerId, "+48601111333");
}

TEST(ModemChannel, ReinitialisesFromTheInitButtonAndTheWatchdog) {
    ModemChannel c({.simArgs = {"--guard", "200"}, .script = kGsmScript});
    ASSERT_TRUE(c.Open());
    ASSERT_TRUE(LoggedOn(c));
    QToolButton* init = c.Window().Monitor()->Init;
    ASSERT_TRUE(init->isEnabled());
    // The button's reset is CFUN=1,0, followed by a full second log-on (a second ATE0).
    init->click();
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return c.Received("AT+CFUN=1,0") == 1; }));
    ASSERT_TRUE(ModemChannel::WaitFor([&] {
        return c.Received("ATE0") == 2 && Load(c.Record().LoggedOn) == 1;
    })) << c.Sim().Transcript();
    EXPECT_TRUE(init->isEnabled());

    // The watchdog message brings the same reset and a third log-on.
    c.Window().PostToWindow(vx::TXRX_MSG_WATCHDOG, 2);
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return c.Received("AT+CFUN=1,0") == 2; }));
    ASSERT_TRUE(ModemChannel::WaitFor(
        [&] { return c.Received("ATE0") == 3 && Load(c.Record().LoggedOn) == 1; }));
    c.Close();
    EXPECT_TRUE(Has(c.LogFile(), "OnReInit()"));
}

// The module side of the cable: answers one request with the frame of payload 71 01 0E.
class CablePeer {
public:
    // The slave side is handed to the channel as its serial device; the peer reads and writes the
    // master side.
    CablePeer() { openpty(&master_, &slave_, nullptr, nullptr, nullptr); }
    ~CablePeer() {
        Stop();
        close(slave_);
        CloseMaster();
    }
    std::string Device() const { return ttyname(slave_); }
    void Answer(bool answer) {
        // Each call starts one thread for one request; Stop must join it before Answer is called
        // again.
        thread_ = std::thread([this, answer] {
            pollfd p{master_, POLLIN, 0};
            uint8_t buffer[512];
            // The 20 s limit lets a channel that never sends end the thread instead of blocking
            // the test.
            if (poll(&p, 1, 20000) <= 0) {
                return;
            }
            // The pause lets the whole request arrive, so a single read gets it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const ssize_t n = read(master_, buffer, sizeof buffer);
            received_.assign(buffer, buffer + (n > 0 ? n : 0));
            if (answer) {
                const uint8_t frame[] = {0x7C, 0x27, 0x01, 0x00, 0x03,
                                         0x71, 0x01, 0x0E, 0x9D, 0xD8};
                [[maybe_unused]] const ssize_t w = write(master_, frame, sizeof frame);
            }
        });
    }
    void Stop() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Closing the master takes the cable away from the channel's side, which the test then waits
    // to see as an unusable port.
    void CloseMaster() {
        if (master_ >= 0) {
            close(master_);
            master_ = -1;
        }
    }
    const std::vector<uint8_t>& Received() const { return received_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::thread thread_;
    std::vector<uint8_t> received_;
};

TEST(ModemChannel, RsExchangeOnTheCable) {
    CablePeer peer;
    ModemChannel c({.index = 0, .withSim = false});
    c.SetDevice(peer.Device());
    ASSERT_TRUE(c.Open());
    auto& r = c.Record();
    const uint8_t payload[] = {0x73, 0x00, 0x01};
    TOrv_RTU rtu;
    // The request is framed once and reused in both cases.
    const uint16_t length = rtu.MakeQuillRS(r.Request, payload, sizeof payload);
    std::atomic_ref<int32_t>(r.RequestLen).store(length);

    struct {
        bool answer;
        uint16_t sts;
        int32_t replyLen;
    } cases[] = {{true, TXRX_STS_REPLY, 3}, {false, TXRX_STS_READY, 0}};
    for (const auto& k : cases) {
        // Sts is cleared each round, so the awaited value comes from this request.
        std::atomic_ref<uint16_t>(r.Sts).store(0);
        peer.Answer(k.answer);
        c.Request(TXRX_RQ_RS);
        ASSERT_TRUE(ModemChannel::WaitFor([&] { return Load(r.Sts) == k.sts; }, 15000))
            << k.answer << " " << Load(r.Sts);
        // The thread is joined before received_ is read.
        peer.Stop();
        EXPECT_EQ(Load(r.ReplyLen), k.replyLen);
        EXPECT_EQ(std::vector<uint8_t>(peer.Received()),
                  std::vector<uint8_t>(r.Request, r.Request + length));
    }
    // The silent case left the first reply's bytes in place.
    EXPECT_EQ(std::vector<uint8_t>(r.Reply, r.Reply + 3), (std::vector<uint8_t>{0x71, 0x01, 0x0E}));

    // The port gone: no reply at once.
    peer.CloseMaster();
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return !c.Window().PortUsable(); }, 15000));
    std::atomic_ref<uint16_t>(r.Sts).store(0);
    // A non-zero ReplyLen makes the expected 0 prove that the refusal clears it.
    std::atomic_ref<int32_t>(r.ReplyLen).store(7);
    c.Request(TXRX_RQ_RS);
    ASSERT_TRUE(ModemChannel::WaitFor([&] { return Load(r.Sts) == TXRX_STS_READY; }, 3000));
    EXPECT_EQ(Load(r.ReplyLen), 0);
    EXPECT_EQ(Load(r.Rq), 0);
}

} // namespace
