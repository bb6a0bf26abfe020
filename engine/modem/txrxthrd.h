#pragma once

#include "common/framing/rtu.h"
#include "common/platform/worker_thread.h"
#include "engine/modem/answer_sets.h"
#include "engine/modem/command_exchange.h"
#include "engine/modem/modem_texts.h"
#include "engine/modem/sound_player.h"

#include <string>
#include <string_view>

struct _F_TxRx_mapping;

namespace vx {

class ChannelHost;

// The GSM modem thread of a channel: drives the modem with AT commands through "Tx"/"Rx"
// (log-on with PIN and start-up script, signal checks, packet data, calls, re-initialisation)
// and, on channel 0, the editor's RS exchanges. It talks to the editor only through the
// channel record.
class TTxRxThrd : public WorkerThread {
public:
    explicit TTxRxThrd(ChannelHost& host);
    ~TTxRxThrd() override;

protected:
    void Execute() override;

private:
    // The main loop's pass: each handler below runs from one Step.
    void Pass();
    void SetStep(int step);
    void Alive();

    // Clears StatusText, remembers panel 1 (a single space when none), writes panel 0 and
    // panel 1 to the monitor and clears CallActive unless keepCall.
    void Status(std::string_view panel1 = {}, std::string_view panel0 = {}, bool keepCall = false);
    void LogLine(std::string_view text);
    bool TakeToken();
    void ReleaseToken();

    // Sends the command and, with an answer buffer, waits for an answer of the set. Returns
    // the answer length when complete, else minus the length received; 0 at once without a
    // serial port, for an empty command or while a re-initialisation is requested.
    int Command(std::string_view command, std::string* answer, int units,
                std::string_view display = {}, AnswerSet set = AnswerSet::Default);
    void Animate();

    void OnRefresh();
    void OnLogOn();
    bool RunScript();
    void OnRing();
    void OnConnect();
    void OnDisConnect();
    void OnReInit();
    void OpenPacketData();
    void ClosePacketData();
    void RsExchange();

    // Ends a failed log-on step: not logged on, monitor shown, refresh in 15 passes.
    void Disconnected(bool visible);
    std::string AskPin();
    void MessageBox(const std::string& text, const std::string& caption, bool okCancel);
    void PlaySound(const char* setting);
    std::string T(const char* key) const { return texts_.Text(key); }

    ChannelHost& host_;
    _F_TxRx_mapping& tr_;
    const int index_;
    TOrv_RTU rtu_;
    ModemTexts texts_;
    SoundPlayer sounds_;
    CommandExchange exchange_;
    int refresh_ = 4;
    bool packetScript_ = false;
    std::string status_;
    int animation_ = 0;
    bool doneSeen_ = false;
};

} // namespace vx
