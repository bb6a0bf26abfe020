/*
 * Runs one channel's modem thread. Execute repeats Pass, which walks a fixed sequence of steps
 * over the shared channel record and the host's modem counters and calls one handler per
 * condition: re-init, disconnect, refresh, log-on, dial, hang-up, ring, packet data and serial
 * exchange. Handlers that send AT commands first take the modem token with TakeToken and return it
 * with ReleaseToken. A connected call keeps the token until OnDisConnect. Command sends one
 * command and polls the receive queue through exchange_ until the answer ends or its time runs
 * out. Counters such as refresh_ and LogOn count down once per pass and fire when they reach zero.
 */
#include "engine/modem/txrxthrd.h"

#include "common/platform/handle_table.h"
#include "common/platform/utf8.h"
#include "common/services/log.h"
#include "engine/channel/channel_host.h"
#include "engine/modem/call_commands.h"
#include "engine/modem/init_script.h"
#include "engine/modem/pin_wnd.h"

#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace vx {

namespace {

// The channel record is shared with other threads and processes: single loads and stores.
template <typename T> T Get(const T& field) {
    return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}
// The value is cast to the field's own type, so int results and flag constants are stored at the
// field's width.
template <typename T, typename V> void Put(T& field, V value) {
    __atomic_store_n(&field, static_cast<T>(value), __ATOMIC_RELEASE);
}

bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Waits of one poll and of one idle pass.
constexpr uint32_t kPollMs = 440;
constexpr uint32_t kCablePollMs = 220;
// 20000 / 440 is 45 steps, so TakeToken waits at most about 19.8 s.
constexpr int kTokenSteps = 20000 / 440;

// "PINcode%d", "SMScenter%d", "TrMapp->GPRS=%d": a name followed by a number.
std::string Numbered(const char* name, int number) {
    // Numbered("PINcode", 2) gives "PINcode2".
    return name + std::to_string(number);
}

} // namespace

TTxRxThrd::TTxRxThrd(ChannelHost& host) : host_(host), tr_(host.TrMapp()), index_(host.Index()) {}

TTxRxThrd::~TTxRxThrd() {
    Stop();
}

void TTxRxThrd::SetStep(int step) {
    host_.Watch().ModemStep = step;
}

void TTxRxThrd::Alive() {
    host_.Watch().ModemLoopAlive = 1;
    host_.Watch().ModemThreadAlive = 1;
}

void TTxRxThrd::Status(std::string_view panel1, std::string_view panel0, bool keepCall) {
    // StatusText reads as empty to other readers until Animate fills it again.
    Put(tr_.StatusText[0], '\0');
    // An empty first panel shows a single blank, which is one character long, so Animate leaves it
    // still.
    status_ = panel1.empty() ? std::string(" ") : std::string(panel1);
    if (!panel0.empty()) {
        host_.Display(DSP_PANEL0, panel0);
    }
    host_.Display(DSP_PANEL1, status_);
    if (!keepCall) {
        Put(tr_.CallActive, 0);
    }
}

void TTxRxThrd::LogLine(std::string_view text) {
    host_.LogLine(text);
}

bool TTxRxThrd::TakeToken() {
    for (int step = 0; step < kTokenSteps; ++step) {
        // Gives up early on terminate or a pending re-init, and the caller then skips its whole
        // handler.
        if (Terminated() || host_.Modem().ReInit) {
            return false;
        }
        const bool taken = host_.ModemEvent().Wait(kPollMs);
        // Refreshed on every step, taken or not, so a long wait for the token does not look hung.
        Alive();
        if (taken) {
            return true;
        }
    }
    return false;
}

void TTxRxThrd::ReleaseToken() {
    host_.ModemEvent().Set();
}

void TTxRxThrd::Animate() {
    if (Utf8Length(status_) < 2) {
        return;
    }
    // Cycles the animation frame through 0 to 7.
    animation_ = (animation_ + 1) & 7;
    const std::string text = AnimatedStatus(status_, animation_);
    // The record's field holds 31 bytes; a cut never splits a character.
    char field[sizeof tr_.StatusText];
    Utf8CopyChars(field, sizeof field, text, 31);
    std::copy(std::begin(field), std::end(field), tr_.StatusText);
    host_.Display(DSP_PANEL1, text);
}

int TTxRxThrd::Command(std::string_view command, std::string* answer, int units,
                       std::string_view display, AnswerSet set) {
    if (answer != nullptr) {
        answer->clear();
    }
    // No port, no command or a pending re-init gives 0, which every caller treats as no answer.
    if (host_.Comm() == nullptr || command.empty() || host_.Modem().ReInit) {
        return 0;
    }
    host_.Rx().Clear();
    if (!display.empty()) {
        host_.Display(DSP_LINE, display);
    }
    host_.Tx().Write(command.data(), static_cast<uint16_t>(command.size()));
    // Without an answer pointer the command is only written, with no wait for a reply.
    if (answer == nullptr) {
        return 0;
    }
    exchange_.Start(set, units, host_.Modem().PollMultiplier);
    std::vector<uint8_t> block(CommandExchange::kBuffer + 1);
    // Channel 0 polls every 220 ms; the others poll every 440 ms.
    const uint32_t wait = index_ == 0 ? kCablePollMs : kPollMs;
    while (exchange_.MayPoll() && !Terminated()) {
        if (host_.Modem().ReInit) {
            // A re-init request cuts the remaining wait to one unit, so the re-init is not held
            // up.
            exchange_.DropToOneUnit();
        }
        if (exchange_.Polls() % 4 == 0) {
            Animate();
        }
        const uint16_t rq = Get(tr_.Rq);
        // A hang-up during a connected call abandons the command and leaves the request set for
        // Pass to handle.
        if ((rq & TXRX_RQ_HANGUP) != 0 && Get(tr_.Connected) != 0) {
            return 0;
        }
        // A hang-up while dialing is handled here: the bit is cleared, ATH is sent and READY is
        // published. The loop then goes on with the default answer set, and OnConnect sees READY
        // afterwards.
        if ((rq & TXRX_RQ_HANGUP) != 0 && Get(tr_.Dialing) != 0) {
            __atomic_fetch_and(&tr_.Rq, static_cast<uint16_t>(~TXRX_RQ_HANGUP), __ATOMIC_ACQ_REL);
            Put(tr_.Dialing, 0);
            exchange_.SwitchToDefault();
            host_.Tx().Write("ATH\r", 4);
            Put(tr_.Sts, TXRX_STS_READY);
            host_.DoneEvent().Set();
            ReleaseToken();
        }
        const uint16_t n = host_.Rx().Read(block.data(), CommandExchange::kBuffer);
        // Feed returns true once the answer is complete.
        if (n > 0 && exchange_.Feed(block.data(), n, rtu_)) {
            break;
        }
        // Waits only when the queue is empty, so bytes already buffered are read without delay.
        if (host_.Rx().Count() == 0) {
            host_.Rx().DataEvent.Wait(wait);
        }
        Alive();
        exchange_.Polled();
    }
    if (answer != nullptr) {
        *answer = exchange_.Answer();
    }
    return exchange_.Result();
}

void TTxRxThrd::Execute() {
    texts_.Load();
    if (index_ != 0) {
        Status({}, T("INF_11"));
    }
    // The thread outlives a terminate request while a packet-data connection is open, so
    // that Step 14 closes it.
    while (!Terminated() || Get(tr_.GprsOn) != 0) {
        Pass();
    }
    // Checked after the loop, so a call still open when the thread ends is hung up.
    if (Get(tr_.Connected) != 0) {
        OnDisConnect();
    }
}

void TTxRxThrd::Pass() {
    ModemControl& control = host_.Modem();
    // Each step number is published before its check, so ModemStep shows the last step that was
    // entered.
    SetStep(0);
    // A re-init waits while a PPP link is up.
    if (control.ReInit && Get(tr_.PppUp) == 0) {
        OnReInit();
    }
    SetStep(1);
    if (control.Disconnect) {
        OnDisConnect();
    }
    SetStep(2);
    // With refresh_ at 2, the first pass lowers it to 1 and the second pass runs OnRefresh.
    if (Get(tr_.Connected) == 0 && refresh_ > 0 && --refresh_ == 0) {
        OnRefresh();
    }
    SetStep(3);
    if (Get(tr_.LoggedOn) == 0 && Get(tr_.GprsOn) == 0 && control.LogOn > 0 &&
        --control.LogOn == 0) {
        OnLogOn();
    }
    SetStep(8);
    uint16_t rq = Get(tr_.Rq);
    if ((rq == TXRX_RQ_DIAL_DATA || rq == TXRX_RQ_DIAL_VOICE) && Get(tr_.Connected) == 0) {
        OnConnect();
    }
    SetStep(9);
    // Fires either on the HangUp countdown of a connected call or on a request that is exactly the
    // hang-up bit.
    if ((Get(tr_.Connected) != 0 && control.HangUp > 0 && --control.HangUp == 0) ||
        Get(tr_.Rq) == TXRX_RQ_HANGUP) {
        OnDisConnect();
    }
    SetStep(11);
    if (Get(tr_.Connected) == 0 && control.Ring > 0 && --control.Ring == 0) {
        OnRing();
    }
    SetStep(13);
    rq = Get(tr_.Rq);
    if (Get(tr_.GprsOn) == 0 && (rq & TXRX_RQ_GPRS_OPEN) != 0 && (rq & TXRX_RQ_GPRS_CLOSE) == 0) {
        OpenPacketData();
    }
    SetStep(14);
    // Also closes on terminate, which is why Execute keeps passing while GprsOn is set.
    if (Get(tr_.GprsOn) != 0 && ((Get(tr_.Rq) & TXRX_RQ_GPRS_CLOSE) != 0 || Terminated())) {
        ClosePacketData();
    }
    SetStep(15);
    if (Get(tr_.Rq) == TXRX_RQ_RS) {
        RsExchange();
    }
    SetStep(16);
    Alive();
    // WM_TIMER is posted either for the completion seen by the last wait or for one signalled
    // since.
    if (doneSeen_ || host_.DoneEvent().Wait(0)) {
        doneSeen_ = false;
        host_.PostToNotify(WM_TIMER);
    }
    // With a pending exchange or queued bytes, the pass only waits 220 ms for terminate. Otherwise
    // it waits up to 440 ms for any of four events, and index 0 is the completion event.
    if (Get(tr_.Rq) == TXRX_RQ_RS || host_.Tx().Count() != 0 || host_.Rx().Count() != 0) {
        TerminateEvent().Wait(kCablePollMs);
    } else {
        // A completion signal taken by this wait is reported on the next pass, as if the
        // test above had found it.
        doneSeen_ = WaitAny({host_.DoneEvent(), host_.Rx().DataEvent, host_.Tx().DataEvent,
                             TerminateEvent()},
                            kPollMs) == 0;
    }
}

void TTxRxThrd::Disconnected(bool visible) {
    if (visible) {
        Put(tr_.Visible, 1);
    }
    Put(tr_.LoggedOn, 0);
    host_.Modem().GsmBar = 0;
    // The next refresh comes after 15 passes.
    refresh_ = 15;
    Status({}, T("INF_11"));
}

void TTxRxThrd::OnRefresh() {
    if (!TakeToken()) {
        return;
    }
    // The check is rescheduled after 27 passes when there is no port, packet data is on, or this
    // is channel 0.
    if (host_.Comm() == nullptr || Get(tr_.GprsOn) != 0 || index_ == 0) {
        refresh_ = 27;
        ReleaseToken();
        return;
    }
    ModemControl& control = host_.Modem();
    Status({}, {}, true);
    const bool loggedOn = Get(tr_.LoggedOn) != 0;
    if (loggedOn) {
        control.QuietRefresh = true;
    } else {
        LogLine("OnRefresh()");
        Status(T("INF_10"), {}, true);
    }
    std::string answer;
    // A stopping channel cuts the commands short: no answer then says nothing about the
    // modem, so the check ends without a verdict (no lost modem, no error entry).
    auto stopping = [&] {
        if (!Terminated()) {
            return false;
        }
        control.QuietRefresh = false;
        ReleaseToken();
        return true;
    };
    const int at = Command("AT\r", &answer, 5);
    if (stopping()) {
        return;
    }
    // No "OK" to "AT" counts as a lost modem, and the next log-on runs its script from the start.
    if (at <= 0 || !Has(answer, "OK")) {
        if (loggedOn) {
            PlaySound("SoundFail");
        }
        Put(tr_.ScriptPos, 0);
        Disconnected(true);
        // Left quiet, the monitor would show nothing while the modem is away.
        control.QuietRefresh = false;
        ReleaseToken();
        return;
    }
    const int csq = Command("AT+CSQ\r", &answer, 5);
    if (stopping()) {
        return;
    }
    // A failed signal query drops the log-on and retries it after 11 passes.
    if (csq <= 0 || Has(answer, "ERROR")) {
        control.GsmBar = 0;
        Put(tr_.ScriptPos, 0);
        Put(tr_.LoggedOn, 0);
        Status({}, T("INF_11"));
        control.LogOn = 11;
        control.QuietRefresh = false;
        ReleaseToken();
        return;
    }
    if (const auto signal = CsqValue(answer)) {
        control.GsmBar = *signal;
    }
    // The receive thread takes the "+CREG: n,1" line out of the answer and keeps the state in
    // GSM, so a registered modem is one whose answer or record says so.
    const int creg = Command("AT+CREG?\r", &answer, 5);
    if (stopping()) {
        return;
    }
    // A logged-on modem is reported only when the query fails, or when neither the answer nor GSM
    // shows registration.
    if (creg <= 0 || (Get(tr_.LoggedOn) != 0 && !Has(answer, "1,1") && Get(tr_.GSM) != 1)) {
        Error(T("INF_12").c_str(), answer.c_str());
    }
    control.QuietRefresh = false;
    if (Get(tr_.LoggedOn) != 0) {
        refresh_ = 27;
        Status();
    } else {
        const int pin = Command("AT+CPIN?\r", &answer, 5, {}, AnswerSet::PinQuery);
        Put(tr_.ScriptPos, 0);
        Status({}, T("INF_11"));
        // Any answer to the PIN query schedules log-on after 2 passes; no answer schedules another
        // check after 15.
        if (pin > 0) {
            control.LogOn = 2;
        } else {
            refresh_ = 15;
        }
    }
    ReleaseToken();
}

void TTxRxThrd::OnLogOn() {
    if (!TakeToken()) {
        return;
    }
    if (host_.Comm() == nullptr || index_ == 0) {
        ReleaseToken();
        return;
    }
    ModemControl& control = host_.Modem();
    LogLine("OnLogOn()");
    Status(T("INF_13"), {}, true);
    control.QuietRefresh = false;
    std::string answer;
    auto noAnswer = [&] {
        Put(tr_.LoggedOn, 0);
        refresh_ = 15;
        Status();
        ReleaseToken();
    };
    // The echo-off answer is not checked.
    Command("ATE0\r", &answer, 5);
    if (Command("AT+CPIN?\r", &answer, 5, "LogOn", AnswerSet::PinQuery) <= 0) {
        noAnswer();
        return;
    }
    // The stored code is tried first, and the user is asked only if it is refused. The asked code
    // is saved only once the modem accepts it.
    if (Has(answer, "SIM PIN") || Has(answer, "ERROR")) {
        const std::string name = Numbered("PINcode", index_ + 1);
        std::string pin = host_.SettingCode("Settings", name.c_str(), "", 16);
        if (Command("AT+CPIN=" + pin + "\r", &answer, 15, T("INF_14")) <= 0) {
            noAnswer();
            return;
        }
        if (Has(answer, "ERROR")) {
            pin = AskPin();
            if (pin.empty() || Command("AT+CPIN=" + pin + "\r", &answer, 15, T("INF_14")) <= 0) {
                noAnswer();
                return;
            }
            if (Has(answer, "ERROR")) {
                MessageBox(T("INF_15"), T("INF_16"), false);
                Status();
                ReleaseToken();
                return;
            }
            host_.SetSettingCode("Settings", name.c_str(), pin);
        }
    }
    // RunScript returns the token itself whenever it returns false.
    if (!RunScript()) {
        return;
    }

    const bool packet = Get(tr_.GPRS) > 0;
    const char* tag = packet ? "+CGATT" : "+CREG";
    Command(std::string("AT") + tag + "=1\r", &answer, 10);
    const int lk = Command(std::string("AT") + tag + "?\r", &answer, 5);
    // Failure retries the log-on after 11 passes and restarts the script at 0.
    if ((Get(tr_.GPRS) != 1 && Get(tr_.GSM) != 1) || lk <= 0) {
        LogLine("(TrMapp->GPRS!=1 && TrMapp->GSM!=1) || lk==0");
        control.GsmBar = 0;
        Put(tr_.ScriptPos, 0);
        Put(tr_.LoggedOn, 0);
        Status(T("INF_18"), T("INF_11"));
        control.LogOn = 11;
        ReleaseToken();
        return;
    }

    const std::string sms =
        host_.SettingCode("Settings", Numbered("SMScenter", index_ + 1).c_str(), "", 16);
    bool smsDone = true;
    // An SMS center shorter than 6 characters is skipped and counts as done.
    if (Utf8Length(sms) >= 6) {
        smsDone = Command("AT+CSCA=\"" + sms + "\"\r", &answer, 5) > 0 && !Has(answer, "ERROR");
    }
    if (!smsDone) {
        Disconnected(true);
        ReleaseToken();
        return;
    }
    Put(tr_.ScriptPos, 0);
    Put(tr_.LoggedOn, 1);
    Put(tr_.Sts, TXRX_STS_READY);
    host_.DoneEvent().Set();
    Status({}, T("INF_19"));
    refresh_ = 2;
    ReleaseToken();
    Put(tr_.PppUp, 0);
    LogLine(Numbered("TrMapp->GPRS=", Get(tr_.GPRS)));
    // GPRS equal to 1 requests packet data, which step 13 of the next pass opens. A packet script
    // with any other GPRS value ends as disconnected.
    if (!packetScript_ || Get(tr_.GPRS) == 1) {
        if (Get(tr_.GPRS) == 1) {
            Put(tr_.Rq, TXRX_RQ_GPRS_OPEN);
        }
        return;
    }
    // A packet-data script whose modem did not attach.
    packetScript_ = false;
    Disconnected(true);
}

bool TTxRxThrd::RunScript() {
    ModemControl& control = host_.Modem();
    const std::string path = host_.SettingText("Folders", "InitName", "", 256);
    if (path.empty()) {
        ReleaseToken();
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        MessageBox(T("INF_17"), "InitName", true);
        Status();
        ReleaseToken();
        return false;
    }
    std::string file;
    // One byte beyond the limit is read, so an over-long file shows up as a size of
    // kMaxScriptBytes + 1.
    file.resize(kMaxScriptBytes + 1);
    in.read(file.data(), static_cast<std::streamsize>(file.size()));
    file.resize(static_cast<size_t>(in.gcount()));

    // A 0 in GPRS or GSM becomes 2, chosen by the script's kind; nonzero values are kept.
    if (IsPacketScript(file)) {
        packetScript_ = true;
        if (Get(tr_.GPRS) == 0) {
            Put(tr_.GPRS, 2);
        }
    } else if (Get(tr_.GSM) == 0) {
        Put(tr_.GSM, 2);
    }
    std::string answer;
    auto failed = [&](bool error) {
        Put(tr_.Visible, 1);
        Put(tr_.LoggedOn, 0);
        control.GsmBar = 0;
        if (error) {
            Command("AT+CMEE?\r", &answer, 20);
        }
        refresh_ = 15;
        Status({}, T("INF_11"));
        ReleaseToken();
        return false;
    };
    if (file.size() > kMaxScriptBytes) {
        // Offsets past 16 bits could not be resumed.
        LogLine("InitName: script longer than 65535 bytes");
        return failed(false);
    }
    std::string apn;
    bool apnRead = false;
    for (const ScriptLine& line : ScriptLines(file)) {
        // Lines before ScriptPos are skipped. The position is stored before each line is sent, so
        // a failed run resumes at the line that failed.
        if (line.pos < Get(tr_.ScriptPos)) {
            continue;
        }
        Put(tr_.ScriptPos, line.pos);
        // The APN setting is read once, only when a line contains AT+CGDCONT.
        if (!apnRead && line.text.find("AT+CGDCONT") != std::string::npos) {
            apn = host_.SettingCode("Settings", "APNname", "", 30);
            apnRead = true;
        }
        const auto command = ScriptCommand(line.text, apn);
        if (!command) {
            LogLine("InitName: line too long");
            return failed(false);
        }
        const int result = Command(*command, &answer, ScriptUnits(line.text));
        if (result <= 0 || Has(answer, "ERROR") || Terminated()) {
            // The error query runs only when the answer held "ERROR".
            return failed(Has(answer, "ERROR"));
        }
    }
    return true;
}

std::string TTxRxThrd::AskPin() {
    std::string pin;
    ChannelWatch& watch = host_.Watch();
    host_.Invoke([&] {
        // The dialog keeps the watchdog's alive bytes fresh while it waits for the user.
        TPIN_Frm dialog(host_.MonitorWidget(), &watch.ModemThreadAlive, &watch.ModemLoopAlive);
        dialog.SetAbandon([this] { return Terminated(); });
        dialog.exec();
        // An abandoned dialog yields an empty string, which OnLogOn treats as no answer.
        pin = dialog.PinResult().toStdString();
    });
    return pin;
}

void TTxRxThrd::MessageBox(const std::string& text, const std::string& caption, bool okCancel) {
    host_.Invoke([&] {
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                        QString::fromStdString(text),
                        okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok,
                        host_.MonitorWidget());
        box.setObjectName("ModemMessage");
        // The thread waits for the user here: its alive bytes are kept fresh as by the PIN
        // dialog, or the watchdog would report it hung and restart the modem meanwhile.
        QTimer alive;
        QObject::connect(&alive, &QTimer::timeout, [this] { Alive(); });
        alive.start(1000);
        box.exec();
    });
}

void TTxRxThrd::PlaySound(const char* setting) {
    const std::string file = host_.SettingText("Folders", setting, "", 256);
    std::string failure;
    // Only the player's first failure sets `failure`, so the log gets one line per player.
    if (!sounds_.Play(file, &failure) && !failure.empty()) {
        LogLine("Sound: " + failure);
    }
}

void TTxRxThrd::OpenPacketData() {
    Status({}, {}, true);
    Put(tr_.Sts, TXRX_STS_BUSY);
    // The request is cleared before dialing, so a failed attempt is not retried on the next pass.
    Put(tr_.Rq, 0);
    const std::string dial = PacketDialCommand(host_.SettingCode("Settings", "CommandATD", "", 30));
    if (dial.empty()) {
        // Nothing is carried out: a busy status left behind would keep the editor from
        // ever closing the channel.
        Put(tr_.Sts, 0);
        return;
    }
    std::string answer;
    // Success needs a result of at least 7 and "CONNECT" in the answer.
    auto connected = [&](int result) { return result >= 7 && Has(answer, "CONNECT"); };
    bool ok = connected(Command(dial, &answer, 20, T("INF_20"), AnswerSet::Call));
    if (!ok) {
        // Context 1 is deactivated and reactivated before the one retry.
        Command("AT+CGACT=0,1\r", &answer, 5);
        Command("AT+CGACT=1,1\r", &answer, 5);
        ok = connected(Command(dial, &answer, 20, T("INF_20"), AnswerSet::Call));
    }
    // A failed open returns the channel to logged-on with no packet data.
    if (!ok) {
        Put(tr_.OnLine, 0);
        Put(tr_.GprsOn, 0);
        Put(tr_.LoggedOn, 1);
        Put(tr_.Sts, 0);
        LogLine(T("INF_21"));
        Status({}, T("INF_22"));
        return;
    }
    Put(tr_.OnLine, 1);
    Put(tr_.LoggedOn, 0);
    Put(tr_.GprsOn, 1);
    Put(tr_.Sts, 0);
    LogLine(T("INF_24"));
    Status({}, T("INF_23"));
    // Asks the PPP side to log in over the open connection.
    Put(tr_.Rq, TXRX_RQ_PPP_LOGIN);
}

void TTxRxThrd::ClosePacketData() {
    Status({}, {}, true);
    Put(tr_.Sts, TXRX_STS_BUSY);
    Put(tr_.Rq, 0);
    Put(tr_.OnLine, 0);
    Put(tr_.LoggedOn, 1);
    Put(tr_.GprsOn, 0);
    std::string answer;
    // After the escape, ATH is tried up to 10 times until one gets an answer.
    Command("+++", &answer, 2);
    for (int i = 0; i < 10 && Command("ATH\r", &answer, 2) <= 0; ++i) {
    }
    Put(tr_.Sts, 0);
    LogLine(T("INF_25"));
    Status({}, T("INF_22"));
}

void TTxRxThrd::OnConnect() {
    if (!TakeToken()) {
        return;
    }
    LogLine("OnConnect()");
    Put(tr_.CallActive, 1);
    const uint16_t request = Get(tr_.Rq);
    // The request is taken and cleared at once, so the next pass does not dial again.
    Put(tr_.Rq, 0);
    Put(tr_.Dialing, 1);
    Put(tr_.Sts, TXRX_STS_BUSY);
    Status(T("INF_42"), {}, true);
    const bool voice = request == TXRX_RQ_DIAL_VOICE;
    const std::string number = NumberField(voice ? tr_.VoiceNumber : tr_.DataNumber);
    const std::string command = DialCommand(number, voice);
    auto failed = [&] {
        Put(tr_.Sts, TXRX_STS_READY);
        Put(tr_.Dialing, 0);
        Status();
        host_.DoneEvent().Set();
        ReleaseToken();
    };
    if (!MayDial(number, command)) {
        failed();
        return;
    }
    std::string answer;
    Command(command, &answer, 90, T("INF_42"), AnswerSet::Call);
    // A hang-up while dialing makes Command publish READY, and that ends the call attempt here.
    if (Get(tr_.Sts) == TXRX_STS_READY) {
        failed();
        return;
    }
    // A voice call counts as connected on a plain "OK".
    if (voice && Has(answer, "OK")) {
        Status({}, T("INF_43"), true);
        Put(tr_.Connected, 1);
        Put(tr_.Voice, 1);
        Put(tr_.OnLine, 0);
        __atomic_fetch_or(&tr_.Sts, TXRX_STS_VOICE, __ATOMIC_ACQ_REL);
    }
    // A data call that is connected but not yet online gets ATO, sent without waiting for a reply.
    if (Get(tr_.Connected) != 0 && Get(tr_.OnLine) == 0 && Get(tr_.Voice) == 0) {
        Command("ATO\r", nullptr, 2);
        Put(tr_.OnLine, 1);
    }
    // A connected call returns still holding the token; OnDisConnect releases it.
    if (Get(tr_.Connected) != 0) {
        Put(tr_.Dialing, 0);
        __atomic_fetch_and(&tr_.Sts, static_cast<uint16_t>(~TXRX_STS_BUSY), __ATOMIC_ACQ_REL);
        Status(T("INF_44"), {}, true);
        return;
    }
    failed();
}

void TTxRxThrd::OnRing() {
    if (!TakeToken()) {
        return;
    }
    LogLine("OnRing()");
    Put(tr_.Sts, TXRX_STS_BUSY);
    std::string answer;
    // Without a notify window, or with Owner2 set, the call is rejected with ATH.
    if (Get(tr_.NotifyWnd) == 0 || Get(tr_.Owner2) != 0) {
        Status(T("INF_34"), {}, true);
        Command("ATH\r", &answer, 20, {}, AnswerSet::Call);
        Put(tr_.Connected, 0);
        Put(tr_.Voice, 0);
        Put(tr_.OnLine, 0);
        Status(T("INF_35"));
        __atomic_fetch_and(&tr_.Sts, static_cast<uint16_t>(~TXRX_STS_BUSY), __ATOMIC_ACQ_REL);
        ReleaseToken();
        return;
    }
    Put(tr_.Dialing, 1);
    Status(T("INF_30"));
    const int result = Command("ATA\r", &answer, 30, {}, AnswerSet::Call);
    if (Has(answer, "OK")) {
        Status(T("INF_31"));
        Put(tr_.Connected, 1);
        Put(tr_.Voice, 1);
        Put(tr_.OnLine, 0);
        __atomic_fetch_or(&tr_.Sts, TXRX_STS_VOICE, __ATOMIC_ACQ_REL);
        PlaySound("SoundConnect");
    }
    if (Has(answer, "CONNECT")) {
        Status(T("INF_32"));
    }
    // A result below 4 ends the call after one poll of waiting.
    if (result < 4) {
        Status(T("INF_33"));
        TerminateEvent().Wait(kPollMs);
        OnDisConnect();
    }
    // A connected call keeps the token; otherwise it is released here.
    if (Get(tr_.Connected) != 0) {
        Status();
        __atomic_fetch_and(&tr_.Sts, static_cast<uint16_t>(~TXRX_STS_BUSY), __ATOMIC_ACQ_REL);
    } else {
        Put(tr_.Sts, TXRX_STS_READY);
        Status();
        ReleaseToken();
    }
    host_.DoneEvent().Set();
}

void TTxRxThrd::OnDisConnect() {
    LogLine("OnDisConnect()");
    Status(T("INF_41"), {}, true);
    host_.Modem().Disconnect = false;
    host_.Modem().HangUp = 0;
    Put(tr_.Rq, 0);
    Put(tr_.Sts, TXRX_STS_BUSY);
    Put(tr_.Dialing, 0);
    std::string answer;
    if (Get(tr_.Connected) != 0 && Get(tr_.OnLine) != 0) {
        // Retried up to 4 times only while the result is negative; a 0 stops the loop.
        for (int i = 0; i < 4 && Command("+++", &answer, 20, T("INF_41")) < 0; ++i) {
        }
        Put(tr_.OnLine, 0);
    }
    if (Get(tr_.Connected) != 0) {
        for (int i = 0; i < 4 && Command("ATH\r", &answer, 20, {}, AnswerSet::Call) < 0; ++i) {
        }
    }
    Put(tr_.Connected, 0);
    Put(tr_.Voice, 0);
    PlaySound("SoundDisConnect");
    Put(tr_.Sts, TXRX_STS_READY);
    Status();
    // The modem is checked again 2 passes later.
    refresh_ = 2;
    host_.DoneEvent().Set();
    // The event is set whether this call took the token or not, which also ends the token a
    // connected call kept.
    ReleaseToken();
}

void TTxRxThrd::OnReInit() {
    ModemControl& control = host_.Modem();
    control.ReInitRunning = true;
    control.ReInit = false;
    // The token is taken away from other handlers for the re-init and given back at the end.
    host_.ModemEvent().Reset();
    control.GsmBar = 0;
    // The queues are emptied before the log line and the status go into "Dsp", so that
    // both reach the monitor.
    host_.Tx().Clear();
    host_.Rx().Clear();
    host_.Rt().Clear();
    host_.Gi().Clear();
    host_.Dsp().Clear();
    host_.ClearPortPending();
    LogLine("OnReInit()");
    Status(T("INF_40"), {}, true);
    // Waits up to 45 × 220 ms, about 9.9 s, for packet data to close by itself before forcing it.
    for (int i = 0; i < 45 && Get(tr_.GprsOn) != 0; ++i) {
        TerminateEvent().Wait(kCablePollMs);
        Alive();
    }
    std::string answer;
    if (Get(tr_.GprsOn) != 0) {
        ClosePacketData();
    } else {
        Command("+++", &answer, 5, T("INF_41"));
        Put(tr_.OnLine, 0);
        Command("ATH\r", &answer, 5);
    }
    Command("AT+CFUN=1,0\r", &answer, 5);
    Put(tr_.Connected, 0);
    Put(tr_.Dialing, 0);
    Put(tr_.Voice, 0);
    Put(tr_.LoggedOn, 0);
    host_.EnableInitButton(true);
    refresh_ = 2;
    ReleaseToken();
    Status();
    control.ReInitRunning = false;
}

void TTxRxThrd::RsExchange() {
    // A port that exists but cannot be used gives an empty reply marked READY.
    if (host_.Comm() != nullptr && !host_.PortUsable()) {
        Put(tr_.ReplyLen, 0);
        Put(tr_.Sts, TXRX_STS_READY);
        Put(tr_.Rq, 0);
    } else {
        Status(T("INF_36"), {}, true);
        __atomic_fetch_or(&tr_.Sts, TXRX_STS_BUSY, __ATOMIC_ACQ_REL);
        Put(tr_.Rq, 0);
        const int32_t length = Get(tr_.RequestLen);
        int result = 0;
        std::string reply;
        // A request longer than one transmit record would go out cut: no exchange.
        if (length > 0 && length < static_cast<int32_t>(kMaxCommandBytes + 1)) {
            const std::string_view request(reinterpret_cast<const char*>(tr_.Request),
                                           static_cast<size_t>(length));
            result = Command(request, &reply, 2, {}, AnswerSet::RsFrame);
        }
        if (result > 0) {
            std::copy(reply.begin(), reply.end(), tr_.Reply);
        }
        // BUSY stays set until ReplyLen is stored, so a reader that waits for BUSY to clear sees
        // the length.
        Put(tr_.Sts, result > 0 ? TXRX_STS_REPLY | TXRX_STS_BUSY : TXRX_STS_READY | TXRX_STS_BUSY);
        Put(tr_.ReplyLen, result > 0 ? result : 0);
        __atomic_fetch_and(&tr_.Sts, static_cast<uint16_t>(~TXRX_STS_BUSY), __ATOMIC_ACQ_REL);
    }
    // Completion is signalled on both paths, including the unusable-port one.
    host_.DoneEvent().Set();
    Status();
}

} // namespace vx
