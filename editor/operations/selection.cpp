/*
 * Reads and writes the module selection kept under section Settings. The name, IP and password go
 * through the coded key macros with kStorePassPhrase, and LocalRS is stored as an integer.
 * SocketUDP is only read, as an on/off flag. The read helpers zero `size` + 1 bytes and end the
 * buffer at `size`, so a value that fills every byte the macro may write still has a terminator.
 */
#include "editor/operations/selection.h"

#include "common/services/settings.h"

#include <vector>

namespace vx {

std::string ReadCodedSetting(const char* sub, const char* name, unsigned size) {
    std::vector<char> buffer(size + 1, '\0');
    GET_CODE_KEY(sub, name, "", buffer.data(), size, kStorePassPhrase);
    // The macro may fill all `size` bytes, so the extra byte at index `size` keeps the string
    // terminated.
    buffer[size] = '\0';
    return buffer.data();
}

std::string ReadTextSetting(const char* sub, const char* name, unsigned size) {
    std::vector<char> buffer(size + 1, '\0');
    GET_KEY(sub, name, "", buffer.data(), size);
    buffer[size] = '\0';
    return buffer.data();
}

ModuleSelection ReadSelection() {
    ModuleSelection selection;
    // Each limit is four bytes per character: 255 characters give 1020 bytes, and the IP's 16 give
    // 64.
    selection.name = ReadCodedSetting("Settings", "SelName", 255 * 4);
    selection.ip = ReadCodedSetting("Settings", "SelIP", 16 * 4);
    selection.password = ReadCodedSetting("Settings", "SelPass", 32 * 4);
    // A missing key reads as 1 and gives true; any stored value other than 1, for example 2, gives
    // false.
    selection.localRs = GET_INT_KEY("Settings", "LocalRS", 1) == 1;
    return selection;
}

void StoreSelection(const ModuleSelection& selection) {
    SET_CODE_KEY("Settings", "SelName", selection.name.c_str(), kStorePassPhrase);
    SET_CODE_KEY("Settings", "SelIP", selection.ip.c_str(), kStorePassPhrase);
    SET_CODE_KEY("Settings", "SelPass", selection.password.c_str(), kStorePassPhrase);
    SET_INT_KEY("Settings", "LocalRS", selection.localRs ? 1 : 0);
}

bool SocketUdpSetting() {
    // A missing key reads as 0 and gives false; any nonzero value gives true.
    return GET_INT_KEY("Settings", "SocketUDP", 0) != 0;
}

} // namespace vx
