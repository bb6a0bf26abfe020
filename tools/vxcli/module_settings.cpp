/*
 * Changes settings values for the length of one run and then restores them. Each SetText or SetInt
 * first records the value's current type and bytes, or notes that it was absent, and then writes
 * through the settings macros. The destructor writes the recorded values back, deleting those that
 * did not exist before.
 */
#include "tools/vxcli/module_settings.h"

#include "common/platform/registry_store.h"
#include "common/services/settings.h"

namespace vx::cli {

namespace {

constexpr const char* kSettingsPath = "SOFTWARE\\Tarvelon\\VXconfig\\Settings";

} // namespace

TemporarySettings::~TemporarySettings() {
    const RegistryStore store;
    // Restoring in reverse matters when one name was set twice: the earliest record, which holds
    // the original value, is applied last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->value) {
            store.SetValue(HKEY_LOCAL_MACHINE, kSettingsPath, it->name, it->value->first,
                           it->value->second);
        } else {
            store.DeleteValue(HKEY_LOCAL_MACHINE, kSettingsPath, it->name);
        }
    }
}

void TemporarySettings::Remember(const std::string& name) {
    RegValue value;
    Saved saved{name, std::nullopt};
    // Any status other than success counts as absent, so the destructor will delete the value
    // rather than rewrite it.
    if (RegistryStore().GetValue(HKEY_LOCAL_MACHINE, kSettingsPath, name, value) == kRegSuccess) {
        saved.value = std::pair(value.type, value.data);
    }
    saved_.push_back(std::move(saved));
}

void TemporarySettings::SetText(const std::string& name, const std::string& value) {
    Remember(name);
    SET_KEY("Settings", name.c_str(), value.c_str());
}

void TemporarySettings::SetInt(const std::string& name, int value) {
    Remember(name);
    SET_INT_KEY("Settings", name.c_str(), value);
}

} // namespace vx::cli
