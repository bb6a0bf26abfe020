#pragma once

#include <array>
#include <string>

#include "common/services/language.h"

// The link thread's texts, section "VX_Ppp" of "VXdll.VXl", with their built-in defaults.
namespace vx::link {

enum class Text {
    Negotiating,   // INF_10
    PeerTerminate, // INF_11
    LoggedIn,      // INF_12
    Active,        // INF_13
    LoggedOut,     // INF_14
    InGsm,         // INF_15
    PingAnswered,  // INF_20
    PingEchoed,    // INF_21
    Datagram,      // INF_22
    BadHeader,     // INF_23
    BadData,       // INF_24
    Rejected,      // INF_25
    PingSent,      // INF_26
};

class LinkTexts {
public:
    LinkTexts();
    // Takes the chosen language's texts when the language file has them.
    void Load();
    std::string Get(Text text) const;

private:
    std::array<TLangEntry, 13> fEntries{};
};

} // namespace vx::link
