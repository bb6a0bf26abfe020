#pragma once

#include "engine/shared_state.h"
#include "tests/support/temp_home.h"
#include "tests/tools/modemsim/modemsim_process.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx {
class TTxRxFrm;
class TxRxChannel;
} // namespace vx

namespace vx::test {

// Settings of one modem channel test; empty texts are not stored.
struct ModemSetup {
    std::vector<std::string> simArgs{};
    std::string pin{};    // Settings\PINcode2 (coded)
    std::string script{}; // the start-up script's text, stored as Folders\InitName
    std::string apn{};
    std::string commandAtd{};
    std::string smsCentre{};
    int index = 1;
    // Without modemsim the test gives the serial device itself (SetDevice).
    bool withSim = true;
};

// Channel 1 (or 0) of a real channel window with its threads in this process, its serial
// port on a modemsim pseudo-terminal, and a settings folder of its own.
class ModemChannel {
public:
    explicit ModemChannel(const ModemSetup& setup);
    ~ModemChannel();

    // Runs the window's events until the condition holds; false after the limit.
    static bool WaitFor(const std::function<bool()>& done, int limitMs = 30000);
    void SetDevice(const std::string& path);
    // Opens the channel; false when the window could not start.
    bool Open();
    void Close();

    _F_TxRx_mapping& Record() { return *record_; }
    TTxRxFrm& Window();
    ModemSim& Sim() { return *sim_; }
    // One of the monitor's panels or its StatusText shows exactly this text.
    bool Shows(const QString& text);
    // Lines of the monitor's list.
    std::vector<std::string> MonitorLines();
    std::string LogFile() const;
    std::string ErrorFile() const;
    // Counts a received command line in modemsim's transcript.
    int Received(const std::string& command) const;
    // Posts a request as the editor does: writes Rq and signals the completion event.
    void Request(uint16_t rq);

private:
    TempHome home_;
    std::unique_ptr<ModemSim> sim_;
    std::unique_ptr<_F_TxRx_mapping> record_;
    std::unique_ptr<TxRxChannel> window_;
    int index_;
};

} // namespace vx::test
