#include "tests/support/run_tool.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Every case of window_cases; each runs alone in a child process with its own VX_HOME.
const std::vector<std::string> kCases = {
    "MainWindow.StartsWithFreshSettings",
    "MainWindow.RefusesUsersOutsideLevelsZeroToTwo",
    "MainWindow.EndsWithoutUserBlock",
    "MainWindow.AccessLevelsDisableCommands",
    "MainWindow.ResizeKeepsProportionsAndRefusesSmallSizes",
    "MainWindow.CloseQueryAnsweredNoKeepsWindow",
    "MainWindow.CloseWaitsForIdleChannelAndStoresPlacement",
    "MainWindow.ClosingMaximisedStoresTheNormalPlacement",
    "MainWindow.StoredPlacementOutOfReachShowsOnTheScreen",
    "MainWindow.WholeTextsAtTheSmallestSizeWithLiberationFonts",
    "MainWindow.WholeTextsAtTheSmallestSizeWithTheDefaultFont",
    "MainWindow.LanguageFileAbsentKeepsPolishTexts",
    "MainWindow.LanguageFilePresentTranslatesWindow",
    "MainWindow.TraceSwitchControlsTraceLines",
    "MainWindow.CellsShowModifierPicturesOfBooleanOperands",
};

// Runs window_cases with the arguments and collects what it printed.
vx::test::ToolResult RunCases(const std::vector<std::string>& args) {
    // The cases read the demo catalogues and the language file from the source tree.
    setenv("VX_SOURCE_DIR", SOURCE_TREE, 0);
    return vx::test::RunTool(WINDOW_CASES, args);
}

class WindowCase : public ::testing::TestWithParam<std::string> {};

TEST_P(WindowCase, PassesInItsOwnProcess) {
    vx::test::TempHome home;
    const vx::test::ToolResult run = RunCases({"--gtest_filter=" + GetParam()});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out << run.err;
}

INSTANTIATE_TEST_SUITE_P(MainWindow, WindowCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                             return param.param.substr(param.param.find('.') + 1);
                         });

// A case added to window_cases but not to the list above would never run.
TEST(WindowCases, AllAreListed) {
    vx::test::TempHome home;
    const vx::test::ToolResult run = RunCases({"--gtest_list_tests"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    std::vector<std::string> listed = vx::test::ListedTests(run.out);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected = kCases;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

} // namespace
