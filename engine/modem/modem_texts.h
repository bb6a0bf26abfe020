#pragma once

#include <string>
#include <string_view>

namespace vx {

// The modem thread's texts (section "VX_TxRxThrd" of "VXdll.VXl"), Polish defaults until
// Load replaces them with the chosen language.
class ModemTexts {
public:
    ModemTexts();
    void Load();
    // The text of a key such as "INF_19"; the key itself when unknown.
    std::string Text(std::string_view key) const;

private:
    struct Entry {
        std::string key;
        std::string text;
    };
    Entry entries_[28];
};

} // namespace vx
