#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vx::cli {

// Settings a module command sets for its own run (--rs, --udp) and puts back afterwards,
// so that the user's stored choice stays as it was.
class TemporarySettings {
public:
    TemporarySettings() = default;
    ~TemporarySettings();
    TemporarySettings(const TemporarySettings&) = delete;
    TemporarySettings& operator=(const TemporarySettings&) = delete;

    void SetText(const std::string& name, const std::string& value);
    void SetInt(const std::string& name, int value);

private:
    void Remember(const std::string& name);

    struct Saved {
        std::string name;
        std::optional<std::pair<unsigned, std::string>> value; // type and bytes, none = absent
    };
    std::vector<Saved> saved_;
};

} // namespace vx::cli
