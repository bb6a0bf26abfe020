#pragma once

#include <string>

namespace vx {

// The stored module choice (section Settings) and the channel settings the operations use.
struct ModuleSelection {
    std::string name;     // SelName, coded
    std::string ip;       // SelIP, coded, at most 16 bytes
    std::string password; // SelPass, coded, at most 32 bytes
    bool localRs = true;  // LocalRS = 1
};

ModuleSelection ReadSelection();
void StoreSelection(const ModuleSelection& selection);
bool SocketUdpSetting();

// A value read whole up to `size` bytes of text (four bytes per character of its limit).
std::string ReadCodedSetting(const char* sub, const char* name, unsigned size);
std::string ReadTextSetting(const char* sub, const char* name, unsigned size);

} // namespace vx
