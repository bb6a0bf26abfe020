// Runs every case of module_window_cases in its own process with a fresh VX_HOME and its
// own copy of the language files, once per channel.
#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each name is a full gtest filter for a case in the child binary. `AllAreListed` compares this
// list with what the child reports.
const std::vector<std::string> kCases = {
    "ModuleWindow.ReadIsRefusedWhileNotConnected",
    "ModuleWindow.WriteAndReadThroughTheMenus",
    "ModuleWindow.LockedWriteRefusesTheReadWithItsText",
    "ModuleWindow.QuestionInTheChosenLanguage",
    "ModuleWindow.LampAndRunCommand",
    "ModuleWindow.ClearThroughTheSpacesDialog",
};

fs::path Cases() {
    // The cases binary is looked up next to this test's own executable.
    return fs::read_symlink("/proc/self/exe").parent_path() / "module_window_cases";
}

vx::test::ToolResult RunCases(const std::vector<std::string>& args, int channel) {
    // Each run gets a fresh copy of the language files, so a case that rewrites the copy does not
    // change the files any other run sees. The copy is removed after the child has finished.
    vx::test::TempDir languages;
    for (const char* file : {"VXprog.VXl", "VXdll.VXl"}) {
        fs::copy_file(vx::test::SourceDir() / "data" / file, languages.path() / file);
    }
    setenv("VX_LANG_DIR", languages.path().c_str(), 1);
    setenv("VX_E2E_CHANNEL", std::to_string(channel).c_str(), 1);
    // A fixed UTF-8 locale keeps the child's text handling the same on every machine.
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    return vx::test::RunTool(Cases().string(), args);
}

class WindowCase : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(WindowCase, PassesInItsOwnProcess) {
    vx::test::TempHome home;
    const auto& [name, channel] = GetParam();
    const vx::test::ToolResult run = RunCases({"--gtest_filter=" + name}, channel);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Exit code 0 alone would also pass if the filter matched nothing, so the output must report
    // exactly one passed test.
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(ModuleWindow, WindowCase,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<std::string, int>>& param) {
                             // The name is built from the case name and the channel; for example,
                             // "ModuleWindow.LampAndRunCommand" on channel 1 becomes
                             // "LampAndRunCommandUdp".
                             const std::string& name = std::get<0>(param.param);
                             return name.substr(name.find('.') + 1) +
                                    (std::get<1>(param.param) == 0 ? "Rs" : "Udp");
                         });

// A case added to module_window_cases but not to the list above would never run.
TEST(ModuleWindowCases, AllAreListed) {
    vx::test::TempHome home;
    const vx::test::ToolResult run = RunCases({"--gtest_list_tests"}, 0);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> listed = vx::test::ListedTests(run.out);
    // Both lists are sorted, so the order of kCases does not matter, only the set of names.
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = kCases;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

} // namespace
