#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vx::test {

struct ToolResult {
    int spawnError = 0; // posix_spawn's result: 0 when the program started
    int exitCode = -1;  // -1 unless the program exited normally
    std::string out;
    std::string err;
};

// Runs the program with the arguments and the current environment (VX_HOME included), in
// the folder cwd (the current one when empty), and captures what it writes to stdout and
// stderr.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args,
                   const std::filesystem::path& cwd = {});

// The tests a GoogleTest program printed for --gtest_list_tests, as "Suite.Name".
std::vector<std::string> ListedTests(const std::string& listing);

} // namespace vx::test
