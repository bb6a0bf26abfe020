#pragma once

#include "engine/channel/channel_host.h"
#include "engine/shared_state.h"

#include <atomic>
#include <string>
#include <vector>

namespace vx {

// What one received block asks of the receive thread besides the edited text.
struct RcvEffects {
    std::vector<std::string> panel0; // texts for status panel 0, in order
    std::vector<std::string> panel1;
    bool disconnect = false; // post the modem thread's disconnect message
    // Error-file entries: title and body.
    std::vector<std::pair<std::string, std::string>> errors;
};

// Keeps the channel record in step with the modem's result codes in `text` and removes the
// lines consumed here (ring, registration reports, "ATO"/"ATH" typed while on line, "+++").
// `step` receives the stage numbers the watchdog reports.
RcvEffects FilterReceived(std::string& text, _F_TxRx_mapping& record, ModemControl& modem,
                          std::atomic<int32_t>& step);

// Removes the line holding the first `pattern` (from just after the preceding line break to
// after its own CR, LF or both); false when the pattern is not there.
bool RemoveLine(std::string& text, std::string_view pattern);
// Removes only the first `pattern`.
bool RemovePattern(std::string& text, std::string_view pattern);

} // namespace vx
