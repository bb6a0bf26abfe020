#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vxreg {

// Exit codes of the tool.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// The command line after the command word: positional arguments and --options.
struct Arguments {
    std::vector<std::string> positional;
    std::optional<std::string> text;   // --string
    std::optional<std::string> number; // --int
    std::optional<std::string> hex;    // --binary
    std::optional<std::string> pass;   // --pass
    bool regedit4 = false;             // --regedit4
};

int Init(const Arguments& args);
int Tree(const Arguments& args);
int Get(const Arguments& args);
int Set(const Arguments& args);
int Delete(const Arguments& args);
int GetCode(const Arguments& args);
int SetCode(const Arguments& args);
int Import(const Arguments& args);
int Export(const Arguments& args);

// Prints the message to stderr and returns kUsage.
int UsageError(const std::string& message);

} // namespace vxreg
